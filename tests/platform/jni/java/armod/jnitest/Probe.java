package armod.jnitest;

import java.util.ArrayList;
import java.util.List;

// Records the calls the bridge makes, so a test can check which overload ran and what text arrived.
public final class Probe {
  private static final List<String> calls = new ArrayList<>();
  public static int VALUE = 42;
  public static String NOT_AN_INT = "text";

  private Probe() {}

  public static String takeCalls() {
    String all = String.join("\n", calls);
    calls.clear();
    return all;
  }

  public static void nothing() { calls.add("nothing()"); }

  public static void text(String text) { calls.add("text(" + text + ")"); }

  public static void textAndNumber(String text, int number) { calls.add("textAndNumber(" + text + ", " + number + ")"); }

  public static void pick(String text) { calls.add("pick(String " + text + ")"); }

  public static void pick(int number) { calls.add("pick(int " + number + ")"); }

  public static void fail() { throw new IllegalArgumentException("probe failure"); }

  public static int notVoid() { return 1; }
}
