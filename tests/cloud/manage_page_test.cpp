// The target manager page in Debian's headless Chromium, driven through chromedriver (WebDriver over HTTP):
// sign in, upload and see the rating and the features, find the target, try a photo, delete, sign out; a
// hostile target name shows as text and runs nothing.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cloud/service.h"
#include "tests/cloud/cloud_test_support.h"

// Starts a cloud::Service on a loopback port over a SQLite file and works its /manage/ page in one
// headless Chromium session. Browser spawns chromedriver, waits for its start line, opens a
// session and turns the helper calls into WebDriver requests through Session and Call; waiting
// happens inside the page, in WaitFor. The test is one long sequence: the sign-in, the stored
// targets and the window size carry over, so steps cannot be reordered freely. It is skipped
// rather than failed when the programs are not installed or no session opens.
extern char** environ;

namespace {

using nlohmann::json;

constexpr const char* kChromium = "/usr/bin/chromium";
constexpr const char* kDriver = "/usr/bin/chromedriver";

// Binds to port 0, which makes the kernel pick an unused port, reads the choice back with
// getsockname and closes the socket. Nothing holds the port after that, so the caller should use
// it at once.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

// chromedriver on a loopback port, and one browser session in it.
class Browser {
 public:
  // A failed start does not throw: if the pipe, the spawn or the session request fails, session_
  // stays empty, and Started reports that.
  explicit Browser(const std::filesystem::path& folder) {
    port_ = FreePort();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, so that the loop below can read
    // the start line.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "driver.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string portArg = "--port=" + std::to_string(port_);
    char* argv[] = {const_cast<char*>(kDriver), const_cast<char*>(portArg.c_str()), nullptr};
    // posix_spawn returns the error instead of setting errno. On failure pid_ goes back to -1,
    // which the read loop and the destructor test before they use it.
    if (posix_spawn(&pid_, kDriver, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    // The parent's copy of the write end is closed next. While it stayed open, read would not see
    // the end of the output if chromedriver exited early, and the loop would hang.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // "ChromeDriver was started successfully on port N." once it listens.
    std::string line;
    char c = 0;
    // Ends at the start line, or when read returns 0 because the driver has exited; in that case
    // the session request below fails and startError_ is filled.
    while (pid_ > 0 && ::read(pipeFds[0], &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      if (line.find("started successfully") != std::string::npos) break;
      line.clear();
    }
    // The read end stays open until the destructor, because a driver that prints to a pipe without
    // a reader is killed by SIGPIPE.
    out_ = pipeFds[0];
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Has to outlast the 20 s of WaitFor, whose request is not answered until the condition holds
    // or its time is up.
    client_->set_read_timeout(60);
    // The profile lies in the test's own folder, so cookies or settings of another run do not
    // reach the page. Chromium refuses to run as root without --no-sandbox, and
    // --disable-dev-shm-usage keeps it off /dev/shm, which is often small in containers.
    const json capabilities = {
        {"capabilities",
         {{"alwaysMatch",
           {{"browserName", "chrome"},
            {"goog:chromeOptions",
             {{"binary", kChromium},
              {"args",
               {"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--window-size=1200,1400", "--user-data-dir=" + (folder / "profile").string()}}}}}}}}};
    const json session = Call("POST", "/session", capabilities);
    // A refused session also answers with a value, holding the error, so the sessionId inside it
    // is what tells success.
    if (session.contains("value") && session["value"].contains("sessionId")) {
      session_ = session["value"]["sessionId"];
    } else {
      startError_ = session.dump();
    }
  }
  // The order matters: the session is deleted while the driver still answers, which closes the
  // browser, then the driver is stopped and reaped, and the pipe it may still print to is closed
  // last.
  ~Browser() {
    if (!session_.empty()) Call("DELETE", "/session/" + session_);
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  bool Started() const { return !session_.empty(); }
  const std::string& StartError() const { return startError_; }

  // A method other than GET or DELETE is sent as a POST, with an empty JSON object by default
  // because WebDriver wants an object as the body. No answer gives an object with an error and no
  // value; a body that is not JSON gives a discarded value instead of an exception.
  json Call(const std::string& method, const std::string& path, const json& body = json::object()) {
    httplib::Result result = method == "GET"      ? client_->Get(path)
                             : method == "DELETE" ? client_->Delete(path)
                                                  : client_->Post(path, body.dump(), "application/json");
    if (!result) return {{"error", "chromedriver did not answer"}};
    return json::parse(result->body, nullptr, false);
  }
  json Session(const std::string& method, const std::string& path, const json& body = json::object()) {
    return Call(method, "/session/" + session_ + path, body);
  }
  void Go(const std::string& url) { Session("POST", "/url", {{"url", url}}); }
  // WebDriver names a found element by an object with a single entry under a long fixed key.
  // Taking the first value avoids spelling that key out.
  std::string Find(const std::string& css) {
    const json found = Session("POST", "/element", {{"using", "css selector"}, {"value", css}});
    return found["value"].is_object() && !found["value"].empty()
               ? found["value"].begin().value().get<std::string>()
               : std::string();
  }
  // Keys are added to what the field already holds, so a field used twice must be emptied first.
  // For a file input the text is the path of the file to choose.
  void Type(const std::string& css, const std::string& text) {
    Session("POST", "/element/" + Find(css) + "/value", {{"text", text}});
  }
  void Click(const std::string& css) { Session("POST", "/element/" + Find(css) + "/click"); }
  // The script runs as a function body: it needs a return to give a value, and args arrive as
  // arguments[0] and so on.
  json Script(const std::string& script, const json& args = json::array()) {
    return Session("POST", "/execute/sync", {{"script", script}, {"args", args}})["value"];
  }
  // Runs in the page until `condition` (a JavaScript expression) is true, for at most 20 s; its value then.
  bool WaitFor(const std::string& condition) {
    // An asynchronous script gets a callback as its last argument, and the request completes when
    // that is called. The check repeats every 50 ms in the page, and an exception in the condition
    // counts as false, so it may name elements that do not exist yet. The 20 s stay below
    // WebDriver's default script timeout of 30 s.
    const json answer = Session("POST", "/execute/async",
                                {{"script",
                                  "const done = arguments[arguments.length - 1]; const start = Date.now();"
                                  "const check = () => { let ok = false; try { ok = Boolean(" +
                                      condition +
                                      "); } catch (e) {} if (ok || Date.now() - start > 20000) done(ok); "
                                      "else setTimeout(check, 50); };"
                                      "check();"},
                                 {"args", json::array()}});
    return answer["value"] == true;
  }
  std::string Text(const std::string& css) {
    // The element has to exist: for a missing one the script gives null, and get throws.
    return Script("const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", {css})
        .get<std::string>();
  }

 private:
  int port_ = 0;
  // Together with out_, -1 means there is nothing to stop or close, so the destructor also works
  // after an early return from the constructor.
  pid_t pid_ = -1;
  int out_ = -1;
  std::unique_ptr<httplib::Client> client_;
  std::string session_;
  std::string startError_;
};

TEST(ManagePageTest, AnAdminManagesTargetsInTheBrowserAndHostileNamesStayText) {
  if (::access(kChromium, X_OK) != 0 || ::access(kDriver, X_OK) != 0)
    GTEST_SKIP() << "Chromium or chromedriver is not installed (scripts/install-deps installs them)";
  // Locals are destroyed in reverse order: the browser quits first, then the service and its
  // storage go, and the folder they write into goes last.
  cloudtest::TempFolder folder;
  auto storage = cloud::OpenStorage("sqlite:" + (folder.Path() / "cloud.db").string());
  cloud::Service service(*storage, cloudtest::Keys());
  const int port = service.Bind("127.0.0.1", 0);
  service.Start();
  Browser browser(folder.Path());
  if (!browser.Started()) GTEST_SKIP() << "the browser did not start: " << browser.StartError();
  const std::string frame = (folder.Path() / "frame.jpg").string();
  std::ofstream(frame, std::ios::binary) << cloudtest::FrameShowing("graf1.png");

  browser.Go("http://127.0.0.1:" + std::to_string(port) + "/manage/");
  const cloud::AccessKey admin = cloudtest::Admin();
  browser.Type("#adminId", admin.id);
  browser.Type("#adminKey", admin.key);
  // The ID and the key are right, so the refusal can come from the secret alone.
  browser.Type("#adminSecret", "wrong");
  browser.Click("#signInForm button");
  ASSERT_TRUE(
      browser.WaitFor("document.getElementById('signInStatus').textContent.includes('Not signed in')"));
  EXPECT_TRUE(browser.Script("return document.getElementById('app').hidden;").get<bool>());
  // Typing adds to the field, so this sign-in works only if the page emptied the secret after the
  // refusal.
  browser.Type("#adminSecret", admin.secret);
  browser.Click("#signInForm button");
  ASSERT_TRUE(browser.WaitFor("!document.getElementById('app').hidden"));

  // Upload: the rating and the features appear, and the target is in the table.
  browser.Script("document.getElementById('targetName').value = '';");
  browser.Type("#targetName", "graffiti");
  browser.Type("#targetFile", cloudtest::Picture("graf1.png").string());
  browser.Click("#uploadForm button");
  // naturalWidth is 0 until an image has loaded, so 800, the width of graf1.png, shows that the
  // feature picture really arrived.
  ASSERT_TRUE(
      browser.WaitFor("!document.getElementById('uploadResult').hidden && "
                      "document.getElementById('featureImage').naturalWidth === 800"))
      << browser.Text("#uploadStatus");
  EXPECT_NE(browser.Text("#uploadRating").find("Rating "), std::string::npos);
  ASSERT_TRUE(browser.WaitFor(
      "[...document.querySelectorAll('#targets td.name')].some(e => e.textContent === 'graffiti')"));

  // A picture that is refused says why beside the upload.
  browser.Script("document.getElementById('targetName').value = '';");
  browser.Type("#targetName", "broken");
  browser.Type("#targetFile", cloudtest::Picture("truncated.jpg").string());
  browser.Click("#uploadForm button");
  ASSERT_TRUE(browser.WaitFor(
      "document.getElementById('uploadStatus').textContent.startsWith('Refused: the picture is refused')"))
      << browser.Text("#uploadStatus");

  // A hostile name is shown as its text; nothing runs.
  const std::string hostile = "<img src=x onerror=alert(1)>";
  browser.Script("document.getElementById('targetName').value = '';");
  browser.Type("#targetName", hostile);
  // A picture not used before is needed here, as the service refuses one that is already stored.
  browser.Type("#targetFile", cloudtest::Picture("starry_night.jpg").string());
  browser.Click("#uploadForm button");
  ASSERT_TRUE(browser.WaitFor(
      "[...document.querySelectorAll('#targets td.name')].some(e => e.textContent === '" + hostile + "')"));
  EXPECT_EQ(browser.Script(
                "return document.querySelectorAll('#targets td img[src=x], #targets td.name img').length;"),
            0);
  // With no dialog open WebDriver answers this request with an error, so the error proves that the
  // alert in the name did not run.
  EXPECT_TRUE(browser.Session("GET", "/alert/text")["value"].contains("error"));

  // Try a photo.
  browser.Type("#tryFile", frame);
  browser.Click("#tryForm button");
  ASSERT_TRUE(browser.WaitFor("document.getElementById('tryStatus').textContent === 'Found: graffiti'"))
      << browser.Text("#tryStatus");

  // The page at a desktop width, for the README.
  const json shot = browser.Session("GET", "/screenshot");
  // A failed screenshot has an error object here instead of base64 text, and the saving is then
  // left out.
  if (shot["value"].is_string()) {
    const std::optional<std::vector<std::uint8_t>> png = io::DecodeBase64(shot["value"].get<std::string>());
    ASSERT_TRUE(png);
    std::ofstream(folder.Path() / "manage.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // The picture leaves the temporary folder only when the environment variable names a place for
    // it.
    if (const char* keep = std::getenv("ARMOD_MANAGE_SCREENSHOT"))
      std::filesystem::copy_file(folder.Path() / "manage.png", keep,
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // At a phone's width nothing runs off the side of the page; wide tables scroll in their own box.
  browser.Session("POST", "/window/rect", {{"width", 360}, {"height", 800}});
  // The page may learn of its new size after the request is answered, so the measurement waits for
  // it.
  ASSERT_TRUE(browser.WaitFor("window.innerWidth <= 360"));
  // A scrollWidth above the window's width means that the page scrolls sideways. On failure the
  // message lists the elements that reach past the right edge outside a scroll box.
  EXPECT_EQ(browser.Script("return document.documentElement.scrollWidth <= window.innerWidth;"), true)
      << browser.Script(
             "return [...document.querySelectorAll('body *')].filter(e => e.getBoundingClientRect().right > "
             "window.innerWidth && !e.closest('.scroll')).map(e => e.tagName + '#' + e.id).join(' ');");
  browser.Session("POST", "/window/rect", {{"width", 1200}, {"height", 1400}});

  // Delete with its confirmation.
  browser.Click("#targets tr td.name + td ~ td button");
  // The confirmation is the browser's own dialog.
  EXPECT_EQ(browser.Session("GET", "/alert/text")["value"], "Delete the target \"graffiti\"?");
  // An open dialog blocks the page's scripts, so it must be accepted before WaitFor can run.
  browser.Session("POST", "/alert/accept");
  ASSERT_TRUE(browser.WaitFor(
      "![...document.querySelectorAll('#targets td.name')].some(e => e.textContent === 'graffiti')"));
  // The target with the hostile name is left; the refused one was not stored.
  EXPECT_EQ(storage->ListTargets().size(), 1u);

  // Signing out forgets the key and the tables.
  browser.Click("#signOut");
  ASSERT_TRUE(browser.WaitFor("document.getElementById('app').hidden"));
  EXPECT_EQ(browser.Script("return document.querySelectorAll('#targets tbody tr').length;"), 0);
  EXPECT_EQ(browser.Script("return document.getElementById('adminSecret').value;"), "");
}

}  // namespace
