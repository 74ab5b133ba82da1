/*
 * Runs ar-cloud as a child process and makes the databases, folders and pictures that the tests
 * feed it. Spawn starts both the long-lived service and the one-shot commands, giving the caller a
 * pid and the read end of a pipe, both of which the caller must release. The service's constructor
 * reads that pipe until the line with the port appears, so a constructed ServerProcess is ready
 * for requests. The picture functions draw in OpenCV greys and pass through ImageOf to reach the
 * engine's encoders.
 */
#include "tests/cloud/cloud_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pqxx/pqxx>
#include <random>
#include <sstream>

extern char** environ;

namespace cloudtest {

namespace {

// The hexadecimal digits are lower case and follow a letter prefix, so the name works unquoted in
// SQL, where PostgreSQL folds case, and needs no escaping in a URL.
std::string RandomName(const std::string& prefix) {
  std::random_device random;
  std::ostringstream name;
  name << prefix << std::hex << random() << random();
  return name.str();
}

// Starts a program with its standard output to a pipe (returned in `out`) and its standard error to a
// file; the child's pid.
int Spawn(const std::vector<std::string>& args, int& out, const std::filesystem::path& errFile) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The write end must be copied onto standard output before the originals are closed; the actions
  // run in the order they are added.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // The pointers refer to the strings in args, which outlive the call. The list must end with a
  // null pointer.
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The first argument is used as a path, without a search through PATH. Failure comes back as the
  // return value, not through errno.
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The parent gives up its own write end next. A pipe ends when its last writer closes, so
  // keeping it open would make ReadAll wait forever.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (error != 0) {
    ::close(pipeFds[0]);
    return -1;
  }
  out = pipeFds[0];
  return pid;
}

// Reads a line (without its newline), blocking; false at the end of the stream.
bool ReadLine(int fd, std::string& line) {
  // Reading one byte at a time takes nothing beyond the newline, so later output stays in the pipe
  // for the next reader. A last line without a newline still counts; the call after it returns
  // false.
  line.clear();
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::string FreshDatabase(const std::string& backend, const std::filesystem::path& folder) {
  if (backend == "sqlite") return "sqlite:" + (folder / "cloud.db").string();
  // A schema of its own in the suite's database: far cheaper than a database, and as separate.
  const PostgresCluster cluster = SuiteCluster();
  const std::string name = RandomName("t");
  {
    pqxx::connection connection(cluster.url);
    pqxx::nontransaction work(connection);
    work.exec("CREATE SCHEMA " + name);
  }
  // %3D is an encoded equals sign, so the server receives -csearch_path=NAME and unqualified
  // tables land in the new schema. The leading & requires a cluster URL that already has a query
  // part.
  return cluster.url + "&options=-csearch_path%3D" + name;
}

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X characters in place, so the string must be writable and
  // afterwards holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "armod-cloud-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ServerProcess::ServerProcess(const std::string& db, const std::filesystem::path& keysFile) {
  // Two services may share one keys file and so one folder; the random part keeps their logs
  // apart.
  log_ = keysFile.parent_path() / RandomName("server-").append(".log");
  // Port 0 lets the system pick a free port, so services can run side by side.
  pid_ = Spawn({ARMOD_AR_CLOUD, "serve", "--db", db, "--listen", "127.0.0.1:0", "--keys", keysFile.string(),
                "--threads", "4"},
               out_, log_);
  if (pid_ <= 0) throw std::runtime_error("cannot start ar-cloud");
  std::string line;
  // "ar-cloud: serving URL on http://127.0.0.1:PORT", once it listens.
  while (ReadLine(out_, line)) {
    const std::size_t colon = line.rfind(':');
    if (line.find(" on http://") != std::string::npos && colon != std::string::npos) {
      port_ = std::stoi(line.substr(colon + 1));
      return;
    }
  }
  // A constructor that throws gets no destructor call, so the child must be ended and its pipe
  // closed here.
  Kill();
  throw std::runtime_error("ar-cloud did not start: " + Output());
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Kill();
}

// Waiting reaps the child, and resetting pid_ makes a second call harmless: the number may by then
// belong to another process.
void ServerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(out_);
  out_ = -1;
  pid_ = -1;
}

int ServerProcess::Terminate() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  // Draining the pipe before waiting lets the child finish writing; one blocked on a full pipe
  // would never exit.
  ReadAll(out_);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ::close(out_);
  out_ = -1;
  pid_ = -1;
  // Death by a signal is reported the way shells do, as 128 plus the signal number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerProcess::Output() const {
  std::ifstream in(log_);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

CommandResult RunArCloud(const std::vector<std::string>& args) {
  std::vector<std::string> all = {ARMOD_AR_CLOUD};
  all.insert(all.end(), args.begin(), args.end());
  int out = -1;
  const int pid = Spawn(all, out, "/dev/null");
  if (pid <= 0) return {};
  CommandResult result;
  // The output is read to its end before the wait, for the same reason as in Terminate. A status
  // of -1 means that the command did not start or was ended by a signal.
  result.out = ReadAll(out);
  ::close(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace cloudtest

#include <opencv2/imgproc.hpp>

#include "cloud/pictures.h"
#include "platform/assets/image_codec.h"

namespace cloudtest {

namespace {
assets::Image ImageOf(const cv::Mat& grey) {
  assets::Image image(grey.cols, grey.rows, assets::TextureFormat::RGB24);
  for (int y = 0; y < grey.rows; ++y) {
    // The engine's rows are bottom-up.
    const std::uint8_t* row = grey.ptr<std::uint8_t>(grey.rows - 1 - y);
    for (int x = 0; x < grey.cols; ++x) {
      std::uint8_t* pixel = image.PixelAt(x, y);
      pixel[0] = pixel[1] = pixel[2] = row[x];
    }
  }
  return image;
}

std::string EncodeGrey(const cv::Mat& grey) {
  const std::vector<std::uint8_t> jpeg = assets::EncodeJpeg(ImageOf(grey), 90);
  return std::string(jpeg.begin(), jpeg.end());
}
}  // namespace

std::string FrameShowing(const std::string& picture) {
  return FrameShowing(ReadFile(Picture(picture)));
}

std::string FrameShowing(const cloud::Bytes& picture) {
  const cv::Mat grey = cloud::DecodeGrey(picture);
  // The longer side becomes 400 pixels: a 320x240 picture is scaled by 400 / 320 = 1.25 to
  // 400x300.
  const double scale = 400.0 / std::max(grey.cols, grey.rows);
  cv::Mat placement = cv::getRotationMatrix2D(cv::Point2f(0, 0), 8, scale);
  // Turning by 8 degrees about the top left corner lifts the top right one by about 56 pixels. The
  // shift of 60 leaves it near row 4, so the whole picture stays inside the frame.
  placement.at<double>(0, 2) += 140;
  placement.at<double>(1, 2) += 60;
  cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(128));
  // BORDER_TRANSPARENT leaves pixels outside the picture untouched, which keeps the grey
  // background.
  cv::warpAffine(grey, frame, placement, frame.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  return EncodeGrey(frame);
}

std::string EmptyFrame() {
  return EncodeGrey(cv::Mat(480, 640, CV_8UC1, cv::Scalar(128)));
}

}  // namespace cloudtest

namespace cloudtest {

cloud::Bytes TexturePicture(int seed) {
  // The generator depends on the seed alone, so a test can rebuild a picture later and compare it
  // with the stored one instead of keeping a copy.
  cv::RNG random(static_cast<std::uint64_t>(seed) * 7919 + 17);
  cv::Mat grey(240, 320, CV_8UC1, cv::Scalar(random.uniform(0, 256)));
  for (int i = 0; i < 60; ++i) {
    const cv::Point at(random.uniform(0, 320), random.uniform(0, 240));
    const cv::Scalar shade(random.uniform(0, 256));
    if (i % 2 == 0) {
      cv::circle(grey, at, random.uniform(4, 30), shade, cv::FILLED);
    } else {
      cv::rectangle(grey, at, at + cv::Point(random.uniform(5, 50), random.uniform(5, 50)), shade,
                    cv::FILLED);
    }
  }
  return assets::EncodePng(ImageOf(grey));
}

}  // namespace cloudtest
