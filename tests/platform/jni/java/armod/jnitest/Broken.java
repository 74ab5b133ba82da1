package armod.jnitest;

// A class whose initialisation throws, so the first use of any member raises ExceptionInInitializerError.
public final class Broken {
  public static int VALUE = fail();

  private Broken() {}

  private static int fail() { throw new IllegalStateException("broken on purpose"); }

  public static void run() {}
}
