/*
 * Serves targets, recognition and maps over HTTP, with the storage holding the records and an
 * in-memory index answering the searches. The constructor fills the index, subscribes to the
 * storage's changes and registers the routes; after that Bind must come before Run or Start. A
 * request to the /v1 routes passes Authenticate first, then the checks of its fields, and only
 * then reaches the storage or the index. Helpers that return an empty optional or a null key have
 * already set the error answer, so their callers just return. Exceptions that leave a handler
 * become a 503 or a 500 in one place.
 */
#include "cloud/service.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "cloud/json_fields.h"
#include "cloud/manage_page.h"
#include "cloud/pictures.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/json_value.h"
#include "platform/io/base64.h"
#include "platform/io/request_signature.h"

namespace cloud {

namespace {

constexpr std::size_t kMaxNameBytes = 256;
// Applies to the metadata as it is written out again, not as it was sent.
constexpr std::size_t kMaxMetaBytes = 64 * 1024;
constexpr const char* kJson = "application/json";
// Matches one path segment, so a route for "/v1/targets/{id}" does not also take
// "/v1/targets/{id}/picture".
constexpr const char* kIdPattern = "([^/]+)";

// Set before routing and read after it. A request stays on one worker thread for both, so each
// thread needs only its own start time and no lock.
thread_local std::chrono::steady_clock::time_point requestStart;

void Answer(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  response.set_content(body.dump(), kJson);
}

void Error(httplib::Response& response, int status, const std::string& message) {
  // The nested braces make an object with one key, {"error": message}, not an array.
  Answer(response, status, {{"error", message}});
}

// Texts for answers that have a status but no body yet. A status without its own case falls to the
// default: 502 gives "internal error" and 403 "request refused".
const char* StatusText(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 401:
      return "the request is not signed by a known key";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 409:
      return "conflict";
    case 413:
      return "the body is larger than the service takes";
    case 429:
      return "too many requests";
    case 503:
      return "the service is unavailable";
    default:
      return status >= 500 ? "internal error" : "request refused";
  }
}

// The route a path belongs to, for the metrics: IDs become "{id}", unknown paths "other".
std::string RouteOf(const std::string& method, const std::string& path) {
  // A fixed list keeps the number of metric labels bounded, however many different paths clients
  // ask for. A new route must be added here too, or it is counted as "other".
  static const std::vector<std::string> kKnown = {"/healthz",
                                                  "/metrics",
                                                  "/v1/targets",
                                                  "/v1/targets/{id}",
                                                  "/v1/targets/{id}/picture",
                                                  "/v1/targets/{id}/features",
                                                  "/manage/",
                                                  "/manage/manage.js",
                                                  "/manage/manage.css",
                                                  "/v1/recognize",
                                                  "/v1/maps",
                                                  "/v1/maps/{id}",
                                                  "/v1/maps/{id}/preview"};
  std::string route;
  std::size_t begin = 1;
  // The `<=` gives a path that ends in a slash one last empty segment, so "/manage/" (8
  // characters, last begin 8) is rebuilt with its slash.
  while (begin <= path.size()) {
    // Without a further slash find returns npos, and the minimum turns that into the end of the
    // path.
    const std::size_t end = std::min(path.find('/', begin), path.size());
    const std::string segment = path.substr(begin, end - begin);
    route += "/" + (IsValidId(segment) ? std::string("{id}") : segment);
    begin = end + 1;
  }
  for (const std::string& known : kKnown) {
    if (route == known) return method + " " + route;
  }
  return "other";
}

// The whole text must be one number that fits: "12x", "+5", " 5", an empty text and an overflowing
// value all give none.
std::optional<std::int64_t> ParseInt(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// A JSON object body, or none with the answer set.
std::optional<nlohmann::json> JsonBody(const httplib::Request& request, httplib::Response& response) {
  // Checked on the raw text, so a body that nests too deeply is refused before any value is built
  // from it.
  if (engine::JsonNestsDeeperThan(request.body)) {
    Error(response, 400, "the body nests deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels");
    return std::nullopt;
  }
  // With exceptions turned off a syntax error gives a discarded value. An array or a bare number
  // parses well but is refused by the same test.
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    Error(response, 400, "the body is not a JSON object");
    return std::nullopt;
  }
  return body;
}

// A required, non-empty string field of at most `limit` bytes.
std::optional<std::string> StringField(const nlohmann::json& body, const char* name, std::size_t limit,
                                       httplib::Response& response) {
  const auto found = body.find(name);
  // A missing field, another type and an empty string get one and the same answer.
  if (found == body.end() || !found->is_string() || found->get<std::string>().empty()) {
    Error(response, 400, std::string("\"") + name + "\" must be a non-empty string");
    return std::nullopt;
  }
  // Counts bytes of UTF-8, not characters: 200 letters of two bytes each are 400 and pass a limit
  // of 256 no more.
  if (found->get<std::string>().size() > limit) {
    Error(response, 400, std::string("\"") + name + "\" is longer than " + std::to_string(limit) + " bytes");
    return std::nullopt;
  }
  return found->get<std::string>();
}

std::optional<Bytes> Base64Field(const nlohmann::json& body, const char* name, httplib::Response& response) {
  // No size exceeds npos, so the field has no limit of its own; the server's limit on the whole
  // body bounds it.
  const std::optional<std::string> text = StringField(body, name, std::string::npos, response);
  if (!text) return std::nullopt;
  std::optional<Bytes> bytes = io::DecodeBase64(*text);
  // Text that decodes to no bytes at all is refused like text that does not decode, so callers get
  // at least one byte.
  if (!bytes || bytes->empty()) {
    Error(response, 400, std::string("\"") + name + "\" is not base64");
    return std::nullopt;
  }
  return bytes;
}

// Metadata and reasons are stored as JSON text and parsed here, so they appear as JSON in the
// answer and not as quoted strings. Text that does not parse becomes an empty object or array
// rather than failing the request, or a whole list of targets.
nlohmann::json TargetJson(const TargetSummary& t) {
  nlohmann::json meta = nlohmann::json::parse(t.meta, nullptr, false);
  if (meta.is_discarded()) meta = nlohmann::json::object();
  nlohmann::json reasons = nlohmann::json::parse(t.reasons, nullptr, false);
  // A discarded value is not an array either, so this one test covers both bad text and a wrong
  // type.
  if (!reasons.is_array()) reasons = nlohmann::json::array();
  return {{"id", t.id},
          {"name", t.name},
          {"width", t.width},
          {"meta", meta},
          {"pictureWidth", t.pictureWidth},
          {"pictureHeight", t.pictureHeight},
          {"created", t.created},
          {"rating", t.rating},
          {"reasons", reasons},
          {"picture", "/v1/targets/" + t.id + "/picture"},
          {"features", "/v1/targets/" + t.id + "/features"}};
}

nlohmann::json MapJson(const MapSummary& m) {
  // The preview is a link when there is one and null otherwise, so the key is present in both
  // cases.
  return {{"id", m.id},
          {"name", m.name},
          {"created", m.created},
          {"size", m.payloadBytes},
          {"preview", m.hasPreview ? nlohmann::json("/v1/maps/" + m.id + "/preview") : nlohmann::json()}};
}

// Tells the two types apart by the PNG test alone: whatever is not PNG is labelled JPEG.
const char* PictureType(const Bytes& bytes) {
  return assets::LooksLikePng(bytes) ? "image/png" : "image/jpeg";
}

std::string AsString(const Bytes& bytes) {
  // Built from the range, so zero bytes inside a picture or payload do not end the string.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Service::Service(Storage& storage, AccessKeys keys, ServiceOptions options)
    : storage_(storage),
      keys_(std::move(keys)),
      options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()) {
  // The clocks are filled in before any route exists, so the handlers call them without a check.
  // The wall clock is compared with the time a client signed; the steady clock feeds the rate
  // limiter, which must not jump when the system time is set.
  if (!options_.unixNow) {
    options_.unixNow = [] {
      return std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  if (!options_.steadyNow) {
    options_.steadyNow = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  }
  // Loads before subscribing, so the first announced change finds a filled index and a sequence to
  // continue from. An exception here leaves the constructor, and no service is made.
  index_.Reload(storage_);
  Log("recognition index: " + std::to_string(index_.Size()) + " targets");
  followed_ = storage_.Follow([this](bool resync) {
    // Nothing may escape into the storage code that runs this callback. After a failure the index
    // keeps its last applied sequence, so a later Follow or CatchUp tries the remaining changes
    // again.
    try {
      index_.Follow(storage_, resync);
    } catch (const std::exception& e) {
      Log(std::string("following the database's changes failed: ") + e.what());
    }
  });
  Routes();
}

Service::~Service() {
  // The server stops and its thread ends before the members it uses are destroyed.
  Stop();
  if (thread_.joinable()) thread_.join();
  // The callback holds `this`, so it is replaced by an empty one while the index still exists.
  if (followed_) storage_.Follow({});
}

void Service::Log(const std::string& line) const {
  if (options_.log) options_.log(line);
}

int Service::Bind(const std::string& host, int port) {
  // Port 0 lets the system choose and returns the chosen port. The fixed-port call only reports
  // success, so the asked port is returned, or -1 for the check below.
  const int bound =
      port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
  return bound;
}

void Service::Run() {
  server_->listen_after_bind();
  // Also reached when listening fails at once, which lets a waiting Stop leave its loop.
  finished_ = true;
}

void Service::Stop() {
  // The server only stops once it runs: a stop that comes first waits for it (or for its failure).
  while (started_ && !server_->is_running() && !finished_) std::this_thread::yield();
  server_->stop();
}

void Service::Start() {
  // Set before the thread exists: a Stop right after Start sees true here and waits for the server
  // to run, where it would otherwise stop a server that is not running yet.
  started_ = true;
  thread_ = std::thread([this] { Run(); });
}

const AccessKey* Service::Authenticate(const httplib::Request& request, httplib::Response& response,
                                       bool admin) {
  // The key found here points into keys_ and is what the caller gets back, so it lives as long as
  // the service.
  const AccessKey* key = keys_.Find(request.get_header_value(io::kAppHeader));
  const std::optional<std::int64_t> time = ParseInt(request.get_header_value(io::kTimeHeader));
  bool ok = key != nullptr && time.has_value();
  // The comparison takes no shortcut at the first differing byte, so its duration does not tell
  // how much of the key matched.
  if (ok) ok = io::ConstantTimeEqual(request.get_header_value(io::kKeyHeader), key->key);
  if (ok) {
    // The signature covers method, target, time and body, so changing one of them after signing
    // makes the request fail. `time` is read only after the test above has shown that it has a
    // value.
    const std::string expected =
        io::RequestSignature(key->secret, request.method, request.target, *time, request.body);
    ok = io::ConstantTimeEqual(request.get_header_value(io::kSignatureHeader), expected);
  }
  if (ok) {
    // Both directions count: with the server at 1000, a request signed at 940 has a skew of 60 and
    // one signed at 1060 has -60.
    const std::int64_t skew = options_.unixNow() - *time;
    ok = skew <= io::kMaxClockSkewSeconds && skew >= -io::kMaxClockSkewSeconds;
  }
  // Which part was wrong is not said.
  if (!ok) {
    Error(response, 401, StatusText(401));
    return nullptr;
  }
  // The sender is known by now, so the answer may name the reason and is 403, not 401.
  if (admin && !key->admin) {
    Error(response, 403, "this needs an admin key");
    return nullptr;
  }
  // Comes last, so requests that fail the checks above take no token from the app's bucket.
  if (!limiter_.Take(key->id, key->requestsPerSecond, options_.steadyNow())) {
    Error(response, 429, "the app is over its request rate");
    return nullptr;
  }
  return key;
}

void Service::CatchUp() {
  // Where the storage announces changes they are mostly applied already; the check still makes a change
  // another process committed before this request count for it. While the database is away the index
  // answers as it is.
  try {
    // A target added through this service is in the index before its sequence moves, so the next
    // call here still follows; Follow then finds the ID known and only moves the sequence on.
    if (storage_.LastChange() != index_.Sequence()) index_.Follow(storage_);
  } catch (const StorageUnavailable& e) {
    // Only a storage that is away is tolerated; another exception goes on to the exception
    // handler.
    Log(std::string("recognising without the database's latest changes: ") + e.what());
  }
}

void Service::ById(const char* method, const std::string& prefix, const std::string& suffix, bool admin,
                   const char* kind, std::function<void(const std::string&, httplib::Response&)> handle) {
  // For example "/v1/targets/", the ID pattern and "/picture" join to one expression that matches
  // the whole path.
  const std::string pattern = prefix + kIdPattern + suffix;
  // `kind` is kept as a bare pointer for the life of the route, so callers pass string literals.
  auto handler = [this, admin, kind, handle = std::move(handle)](const httplib::Request& request,
                                                                 httplib::Response& response) {
    if (!Authenticate(request, response, admin)) return;
    // Entry 0 is the whole path; entry 1 is the segment the pattern caught.
    const std::string id = request.matches[1];
    if (!IsValidId(id)) return Error(response, 400, std::string("not a ") + kind + " ID");
    handle(id, response);
  };
  // Any method other than "GET" is registered as DELETE.
  if (std::string(method) == "GET") {
    server_->Get(pattern, std::move(handler));
  } else {
    server_->Delete(pattern, std::move(handler));
  }
}

void Service::Routes() {
  httplib::Server& s = *server_;
  s.set_payload_max_length(options_.maxBodyBytes);
  s.set_keep_alive_max_count(1000);
  // The processor count may be reported as 0 when unknown, so at least two threads are used: 0 or
  // 1 gives 2, and 8 gives 8.
  const int threads = options_.threads > 0
                          ? options_.threads
                          : static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
  // The server takes ownership of the pool and deletes it.
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };

  s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    // Unhandled lets the normal routing go on after the clock is read.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // Keeps a message that a handler has already set and fills in only bare errors, such as an
    // unknown path or a body over the limit.
    if (response.body.empty()) Error(response, response.status, StatusText(response.status));
  });
  s.set_exception_handler(
      [this](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
        // The exception's own text goes to the log only; the client gets a general message. The
        // storage case must come before the general one, which would otherwise catch it as well.
        try {
          std::rethrow_exception(error);
        } catch (const StorageUnavailable& e) {
          Log(std::string("database unavailable: ") + e.what());
          Error(response, 503, "the database is unavailable");
        } catch (const std::exception& e) {
          Log(std::string("request failed: ") + e.what());
          Error(response, 500, StatusText(500));
        }
      });
  // Counted before the answer is written, so a client that has its answer sees it counted.
  s.set_post_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - requestStart).count();
    // Uses the path without its query, so parameters do not turn a known route into "other".
    metrics_.Record(RouteOf(request.method, request.path), response.status, seconds);
  });

  // The target manager's page: its own files only, never framed, nothing inline.
  s.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  for (const ManageFile& file : ManageFiles()) {
    const std::string path = file.name == "index.html" ? "/manage/" : "/manage/" + std::string(file.name);
    // Captured by copy, because the loop's reference is gone when a request comes.
    s.Get(path, [file](const httplib::Request&, httplib::Response& response) {
      // Everything is off unless listed. "blob:" also admits images that the page's script makes
      // from bytes it already holds.
      response.set_header("Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob:; "
                          "connect-src 'self'; form-action 'none'; base-uri 'none'; frame-ancestors 'none'");
      // Says the same as frame-ancestors for browsers that do not know that directive.
      response.set_header("X-Frame-Options", "DENY");
      response.set_header("Referrer-Policy", "no-referrer");
      response.set_header("Cache-Control", "no-store");
      response.set_content(std::string(file.content), std::string(file.type));
    });
  }
  // A relative link on the page resolves under "/manage/" only when the address ends in the slash.
  s.Get("/manage",
        [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/manage/"); });

  s.Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
    // Reading the schema version asks the storage, so when that throws StorageUnavailable the
    // answer is a 503 instead of "ok".
    Answer(response, 200,
           {{"status", "ok"}, {"schema", storage_.SchemaVersion()}, {"targets", index_.Size()}});
  });
  s.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    // Read at the moment of the request, so no other code has to update the gauge when targets
    // change.
    metrics_.SetGauge("armod_index_targets", static_cast<double>(index_.Size()));
    response.set_content(metrics_.Text(), "text/plain; version=0.0.4");
  });

  // Targets.
  s.Post("/v1/targets", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Authenticate(request, response, true)) return;
    const std::optional<nlohmann::json> body = JsonBody(request, response);
    if (!body) return;
    const std::optional<std::string> name = StringField(*body, "name", kMaxNameBytes, response);
    if (!name) return;
    double width = 0;
    const auto widthField = body->find("width");
    // PositiveNumber writes the accepted value into `width`.
    if (widthField == body->end() || !PositiveNumber(*widthField, width))
      return Error(response, 400, "\"width\" must be the picture's width in metres, a positive number");
    std::string meta = "{}";
    // A missing "meta" and an explicit null both leave the empty object.
    if (const auto found = body->find("meta"); found != body->end() && !found->is_null()) {
      if (!found->is_object()) return Error(response, 400, "\"meta\" must be a JSON object");
      // Written out compactly before it is measured, so spaces and line breaks in the request do
      // not count.
      meta = found->dump();
      if (meta.size() > kMaxMetaBytes)
        return Error(response, 400, "\"meta\" is larger than " + std::to_string(kMaxMetaBytes) + " bytes");
    }
    const std::optional<Bytes> picture = Base64Field(*body, "picture", response);
    if (!picture) return;
    TargetRecord record;
    try {
      // Does the picture work before anything is stored, so a refusal leaves no trace.
      record = NewTarget(*name, width, meta, *picture, options_.unixNow());
    } catch (const PictureRefused& e) {
      return Error(response, 400, std::string("the picture is refused: ") + e.what());
    }
    // Two targets of one picture split its features between them, and neither is found any more.
    CatchUp();
    // The new picture is searched for as if it were a camera frame; a hit means a stored target
    // already covers it.
    if (const std::optional<RecognizedTarget> same = index_.Recognize(DecodeGrey(record.picture))) {
      return Error(response, 409,
                   "the picture looks like the stored target \"" + same->name + "\" (" + same->id +
                       "); a picture stored twice is recognised as neither");
    }
    // The storage comes first: if it throws, the index never shows a target that was not stored.
    storage_.AddTarget(record);
    index_.Put(record);
    Answer(response, 201, TargetJson(record.summary));
  });
  s.Get("/v1/targets", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Authenticate(request, response, true)) return;
    nlohmann::json list = nlohmann::json::array();
    for (const TargetSummary& target : storage_.ListTargets()) list.push_back(TargetJson(target));
    Answer(response, 200, {{"targets", list}});
  });
  ById("GET", "/v1/targets/", "", true, "target", [this](const std::string& id, httplib::Response& response) {
    // Needs only the summary, so the picture and features are not asked for.
    const std::optional<TargetSummary> target = storage_.FindTarget(id);
    if (!target) return Error(response, 404, "no such target");
    Answer(response, 200, TargetJson(*target));
  });
  // Open to keys without admin rights, since the answer to a recognition links here.
  ById("GET", "/v1/targets/", "/picture", false, "target",
       [this](const std::string& id, httplib::Response& response) {
         const std::optional<Bytes> picture = storage_.TargetPicture(id);
         if (!picture) return Error(response, 404, "no such target");
         response.set_content(AsString(*picture), PictureType(*picture));
       });
  ById("GET", "/v1/targets/", "/features", true, "target",
       [this](const std::string& id, httplib::Response& response) {
         // The whole record is loaded, because the picture of the features is made from it.
         const std::optional<TargetRecord> target = storage_.LoadTarget(id);
         if (!target) return Error(response, 404, "no such target");
         response.set_content(AsString(FeaturePicture(*target)), "image/png");
       });
  ById("DELETE", "/v1/targets/", "", true, "target",
       [this](const std::string& id, httplib::Response& response) {
         if (!storage_.RemoveTarget(id)) return Error(response, 404, "no such target");
         // Searches here stop finding the target at once. When the same removal arrives through
         // the change log, the ID is no longer there and nothing happens.
         index_.Remove(id);
         Answer(response, 200, {{"deleted", id}});
       });

  // Recognition.
  s.Post("/v1/recognize", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Authenticate(request, response, false)) return;
    const std::string type = request.get_header_value("Content-Type");
    // Compared as a whole, so a type with a parameter after it, such as "image/png; q=1", is
    // refused.
    if (type != "image/jpeg" && type != "image/png")
      return Error(response, 400, "the body must be a picture: Content-Type image/jpeg or image/png");
    for (const char* name : {"fx", "fy", "cx", "cy"}) {
      if (!request.has_param(name)) continue;
      const std::string text = request.get_param_value(name);
      char* end = nullptr;
      const double value = std::strtod(text.c_str(), &end);
      // The end pointer catches trailing text such as "12px". "nan" and "inf" are numbers to
      // strtod, so they need the finite test; 0 passes.
      if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0)
        return Error(response, 400, std::string("the intrinsic \"") + name + "\" is not a number of pixels");
    }
    cv::Mat grey;
    try {
      // The span looks into the request's body without a copy, and the body outlives this handler.
      grey = DecodeGrey(
          std::span(reinterpret_cast<const std::uint8_t*>(request.body.data()), request.body.size()));
    } catch (const PictureRefused& e) {
      return Error(response, 400, std::string("the picture is refused: ") + e.what());
    }
    // Comes after decoding, so a refused picture costs no question to the database.
    CatchUp();
    const std::optional<RecognizedTarget> found = index_.Recognize(grey);
    // Finding nothing is a normal result with status 200; clients tell the cases apart by
    // "status".
    if (!found) return Answer(response, 200, {{"status", "TargetNotFound"}});
    Answer(response, 200,
           {{"status", "FoundTarget"},
            {"target",
             {{"id", found->id},
              {"name", found->name},
              {"width", found->width},
              {"picture", "/v1/targets/" + found->id + "/picture"}}}});
  });

  // Maps.
  s.Post("/v1/maps", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Authenticate(request, response, false)) return;
    const std::optional<nlohmann::json> body = JsonBody(request, response);
    if (!body) return;
    const std::optional<std::string> name = StringField(*body, "name", kMaxNameBytes, response);
    if (!name) return;
    const std::optional<Bytes> payload = Base64Field(*body, "payload", response);
    if (!payload) return;
    Bytes preview;
    if (const auto found = body->find("preview"); found != body->end() && !found->is_null()) {
      const std::optional<Bytes> bytes = Base64Field(*body, "preview", response);
      if (!bytes) return;
      // Tested apart from decoding, because the preview is later served as image/jpeg whatever it
      // holds.
      if (!assets::LooksLikeJpeg(*bytes))
        return Error(response, 400, "the preview is refused: it is not a JPEG");
      try {
        // The decoded picture is dropped; the call only shows whether the bytes can be decoded.
        DecodeGrey(*bytes);
      } catch (const PictureRefused& e) {
        return Error(response, 400, std::string("the preview is refused: ") + e.what());
      }
      preview = *bytes;
    }
    MapRecord map;
    // Filled by position, so the order must match the fields of MapSummary. The preview flag is
    // read here, before the move below empties `preview`.
    map.summary = {NewId(), *name, options_.unixNow(), static_cast<std::int64_t>(payload->size()),
                   !preview.empty()};
    map.payload = *payload;
    map.preview = std::move(preview);
    storage_.AddMap(map);
    Answer(response, 201, MapJson(map.summary));
  });
  s.Get("/v1/maps", [this](const httplib::Request& request, httplib::Response& response) {
    if (!Authenticate(request, response, false)) return;
    nlohmann::json list = nlohmann::json::array();
    for (const MapSummary& map : storage_.ListMaps()) list.push_back(MapJson(map));
    Answer(response, 200, {{"maps", list}});
  });
  ById("GET", "/v1/maps/", "", false, "map", [this](const std::string& id, httplib::Response& response) {
    const std::optional<MapRecord> map = storage_.LoadMap(id);
    if (!map) return Error(response, 404, "no such map");
    response.set_content(AsString(map->payload), "application/octet-stream");
  });
  ById("GET", "/v1/maps/", "/preview", false, "map",
       [this](const std::string& id, httplib::Response& response) {
         // An unknown map and a map without a preview are both 404, with different messages.
         const std::optional<MapRecord> map = storage_.LoadMap(id);
         if (!map) return Error(response, 404, "no such map");
         if (map->preview.empty()) return Error(response, 404, "the map has no preview");
         response.set_content(AsString(map->preview), "image/jpeg");
       });
  ById("DELETE", "/v1/maps/", "", false, "map", [this](const std::string& id, httplib::Response& response) {
    // Maps are not part of the recognition index, so only the storage changes.
    if (!storage_.RemoveMap(id)) return Error(response, 404, "no such map");
    Answer(response, 200, {{"deleted", id}});
  });
}

}  // namespace cloud
