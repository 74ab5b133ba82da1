package android.os;

// Stands in for the device's build information; tests change SDK_INT to see it read afresh.
public final class Build {
  private Build() {}

  public static final class VERSION {
    private VERSION() {}

    public static int SDK_INT = 33;
  }
}
