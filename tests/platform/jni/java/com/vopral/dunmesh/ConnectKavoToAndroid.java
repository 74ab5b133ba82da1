package com.vopral.dunmesh;

import java.util.ArrayList;
import java.util.List;

// Stands in for the host app's class: records every call with its arguments, strings quoted, ints bare,
// and throws from the one method the test names.
public final class ConnectKavoToAndroid {
  private static final List<String> calls = new ArrayList<>();
  private static String failing = "";

  private ConnectKavoToAndroid() {}

  public static void failOn(String method) { failing = method; }

  public static String takeCalls() {
    String all = String.join("\n", calls);
    calls.clear();
    return all;
  }

  private static void record(String method, Object... arguments) {
    StringBuilder line = new StringBuilder(method).append('(');
    for (int i = 0; i < arguments.length; ++i) {
      if (i > 0) line.append(", ");
      if (arguments[i] instanceof String) {
        line.append('"').append(arguments[i]).append('"');
      } else {
        line.append(arguments[i]);
      }
    }
    calls.add(line.append(')').toString());
    if (method.equals(failing)) throw new IllegalStateException("host refused " + method);
  }

  public static void ZuSnapshotDidSavedToFile(String path) { record("ZuSnapshotDidSavedToFile", path); }

  public static void ZuKavoDidStartFinish() { record("ZuKavoDidStartFinish"); }

  public static void ZuKavoARDidRecognized(String name, int isLocked) {
    record("ZuKavoARDidRecognized", name, isLocked);
  }

  public static void ZuKavoARRecognizeLoss() { record("ZuKavoARRecognizeLoss"); }

  public static void Zu3DModelDidTapped(String name) { record("Zu3DModelDidTapped", name); }

  public static void Zu3DModelLoadFinish(String name, int errorCode) {
    record("Zu3DModelLoadFinish", name, errorCode);
  }
}
