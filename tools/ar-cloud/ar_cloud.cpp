/*
 * Turns a command line into either a running HTTP service or a single operation on its database.
 * Run parses the arguments and hands over to Serve, AddTarget or, for listing and removing, a
 * small function passed to OnStorage. Results go to `out` and complaints to `err`, so a script can
 * read the first without filtering. Commands return 0 on success, 2 when an argument is refused
 * before the database is opened, and 1 when the work itself fails. Serve is the one command that
 * stays: it blocks until a stop signal arrives.
 */
#include "tools/ar-cloud/ar_cloud.h"

#include <pthread.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "cloud/access_keys.h"
#include "cloud/pictures.h"
#include "cloud/service.h"
#include "cloud/storage.h"

namespace arcloud {

namespace {

std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "HOST:PORT" (the port from 0 to 65535).
bool SplitListen(const std::string& listen, std::string& host, int& port) {
  const std::size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = listen.substr(0, colon);
  try {
    std::size_t used = 0;
    // stoi stops at the first character that is not a digit, so `used` is compared with the length
    // of the port text: "80a" uses 2 of 3 characters and is refused. Text without a number, or a
    // number too large for int, throws and ends up as false as well.
    port = std::stoi(listen.substr(colon + 1), &used);
    return used == listen.size() - colon - 1 && port >= 0 && port <= 65535;
  } catch (const std::exception&) {
    return false;
  }
}

// The cheap checks of address and keys come first, then the signal mask, the database, the port
// and finally the threads. A failure at any step returns before requests are answered.
int Serve(const std::string& db, const std::string& listen, const std::string& keysFile, int threads,
          std::size_t maxBody, std::ostream& out, std::ostream& err) {
  std::string host;
  int port = 0;
  if (!SplitListen(listen, host, port)) {
    err << "ar-cloud: --listen takes HOST:PORT, not " << listen << "\n";
    return 2;
  }
  cloud::AccessKeys keys;
  if (!keysFile.empty()) {
    try {
      keys = cloud::AccessKeys::Load(keysFile);
    } catch (const std::exception& e) {
      err << "ar-cloud: " << e.what() << "\n";
      return 2;
    }
  } else {
    err << "ar-cloud: no --keys file: every signed request will be refused\n";
  }
  // SIGINT and SIGTERM end the service; every thread started after this leaves them to sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A blocked signal stays pending instead of being lost, so a SIGTERM that arrives while the
  // database is opening is still picked up by sigwait later.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<cloud::Storage> storage;
  try {
    storage = cloud::OpenStorage(db);
  } catch (const std::exception& e) {
    err << "ar-cloud: " << e.what() << "\n";
    return 1;
  }
  // The log function holds references to this mutex and to `err`. Both the mutex and the storage
  // are declared before the service, so they outlive it on every way out. The lock keeps lines
  // logged by different threads from mixing.
  std::mutex logMutex;
  cloud::ServiceOptions options;
  options.threads = threads;
  options.maxBodyBytes = maxBody;
  options.log = [&](const std::string& line) {
    std::lock_guard lock(logMutex);
    err << "ar-cloud: " << line << std::endl;
  };
  std::unique_ptr<cloud::Service> service;
  int bound = 0;
  try {
    service = std::make_unique<cloud::Service>(*storage, std::move(keys), options);
    bound = service->Bind(host, port);
  } catch (const std::exception& e) {
    err << "ar-cloud: " << e.what() << "\n";
    return 1;
  }
  // A postgresql URL can carry a password, so it is never printed as given.
  out << "ar-cloud: serving " << cloud::RedactedUrl(db) << " on http://" << host << ":" << bound << std::endl;
  service->Start();
  int signal = 0;
  sigwait(&stopSignals, &signal);
  // The service is stopped and destroyed before "stopped" is printed, so the line means that the
  // work is over.
  service->Stop();
  service.reset();
  out << "ar-cloud: stopped" << std::endl;
  return 0;
}

// Returns null after having reported the reason, so callers just return 1 and print nothing more.
std::unique_ptr<cloud::Storage> Open(const std::string& db, std::ostream& err) {
  try {
    return cloud::OpenStorage(db);
  } catch (const std::exception& e) {
    err << "ar-cloud: " << e.what() << "\n";
    return nullptr;
  }
}

// Width, metadata and picture are all checked before the database is opened, so refused input
// leaves it untouched.
int AddTarget(const std::string& db, const std::string& name, double width, const std::string& meta,
              const std::string& picturePath, std::ostream& out, std::ostream& err) {
  // Written as !(width > 0) so that NaN is refused too; width <= 0 would be false for it. The
  // upper limit also catches infinity.
  if (!(width > 0) || width > 1e6) {
    err << "ar-cloud: --width takes the picture's width in metres, above 0\n";
    return 2;
  }
  // With these arguments parse returns a discarded value on bad text instead of throwing. The
  // second check is for valid JSON of another kind, such as [1].
  const nlohmann::json metaJson = nlohmann::json::parse(meta, nullptr, false);
  if (metaJson.is_discarded() || !metaJson.is_object()) {
    err << "ar-cloud: --meta takes a JSON object\n";
    return 2;
  }
  std::ifstream file(picturePath, std::ios::binary);
  if (!file) {
    err << "ar-cloud: cannot read the picture " << picturePath << "\n";
    return 2;
  }
  const cloud::Bytes picture((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  cloud::TargetRecord record;
  try {
    // The metadata is stored as written out again by dump, not as typed: { "a" : 1 } becomes
    // {"a":1}.
    record = cloud::NewTarget(name, width, metaJson.dump(), picture, UnixNow());
  } catch (const cloud::PictureRefused& e) {
    err << "ar-cloud: " << picturePath << ": " << e.what() << "\n";
    return 1;
  }
  const auto storage = Open(db, err);
  if (!storage) return 1;
  try {
    storage->AddTarget(record);
  } catch (const std::exception& e) {
    err << "ar-cloud: " << e.what() << "\n";
    return 1;
  }
  // Only the ID is printed, so a script can capture the output and pass it to "targets remove".
  out << record.summary.id << "\n";
  return 0;
}

// Opens the database for one piece of work, whose return value becomes the exit code. The storage
// is closed when this returns, so `work` must not keep references to it. An exception from `work`
// is reported and gives 1.
template <class Work>
int OnStorage(const std::string& db, std::ostream& err, Work&& work) {
  const auto storage = Open(db, err);
  if (!storage) return 1;
  try {
    return work(*storage);
  } catch (const std::exception& e) {
    err << "ar-cloud: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int Run(int argc, char** argv, std::ostream& out, std::ostream& err) {
  CLI::App app("ar-cloud: the map and recognition service, and an operator's commands on its database");
  app.require_subcommand(1);

  // Several subcommands write to the same `db` and `id`. That works because exactly one command is
  // accepted per run, so only one of them fills the variables.
  std::string db;
  std::string listen = "127.0.0.1:8730";
  std::string keysFile;
  int threads = 0;
  // 8 << 20 is 8388608 bytes, or 8 MiB. The option accepts values from 1 KiB to 1 GiB.
  std::size_t maxBody = std::size_t{8} << 20;
  CLI::App* serve = app.add_subcommand("serve", "Answers HTTP requests (see docs/CLOUD_API.md)");
  serve->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
  serve->add_option("--listen", listen, "HOST:PORT to listen on (port 0 takes a free one)")
      ->capture_default_str();
  serve->add_option("--keys", keysFile, "the JSON file of app and admin keys");
  serve->add_option("--threads", threads, "threads that answer requests (0: one a core)")
      ->check(CLI::Range(0, 1024));
  serve->add_option("--max-body", maxBody, "the largest request body in bytes")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30));

  CLI::App* targets = app.add_subcommand("targets", "The image targets in the database");
  targets->require_subcommand(1);
  std::string name;
  double width = 0;
  std::string meta = "{}";
  std::string picture;
  std::string id;
  CLI::App* add = targets->add_subcommand("add", "Adds a target; prints its new ID");
  add->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
  add->add_option("--name", name, "the target's name")->required();
  add->add_option("--width", width, "the picture's physical width in metres")->required();
  add->add_option("--meta", meta, "a JSON object kept with the target")->capture_default_str();
  add->add_option("PICTURE", picture, "a PNG or JPEG")->required();
  CLI::App* list = targets->add_subcommand("list", "Prints one JSON line a target");
  list->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
  CLI::App* remove = targets->add_subcommand("remove", "Removes a target");
  remove->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
  remove->add_option("ID", id, "the target's ID")->required();

  CLI::App* maps = app.add_subcommand("maps", "The hosted maps in the database");
  maps->require_subcommand(1);
  CLI::App* mapList = maps->add_subcommand("list", "Prints one JSON line a map");
  mapList->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
  CLI::App* mapRemove = maps->add_subcommand("remove", "Removes a map");
  mapRemove->add_option("--db", db, "sqlite:PATH or postgresql://...")->required();
  mapRemove->add_option("ID", id, "the map's ID")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Asking for --help also arrives here as an exception. exit prints the help or the error to
    // the matching stream and returns 0 for help, another code for errors.
    return app.exit(e, out, err);
  }

  // An App converts to true when its subcommand was given. The inner commands are tested directly,
  // with no need to look at `targets` or `maps` first.
  if (*serve) return Serve(db, listen, keysFile, threads, maxBody, out, err);
  if (*add) return AddTarget(db, name, width, meta, picture, out, err);
  if (*list) {
    return OnStorage(db, err, [&](cloud::Storage& storage) {
      for (const cloud::TargetSummary& t : storage.ListTargets()) {
        nlohmann::json metaJson = nlohmann::json::parse(t.meta, nullptr, false);
        // Stored metadata that does not parse is listed as {}, so one bad record does not end the
        // listing.
        if (metaJson.is_discarded()) metaJson = nlohmann::json::object();
        // dump without an indent escapes line breaks inside strings, so each target stays on one
        // line whatever its name holds. The keys come out in alphabetical order, not in the order
        // written here.
        out << nlohmann::json{{"id", t.id},
                              {"name", t.name},
                              {"width", t.width},
                              {"meta", metaJson},
                              {"pictureWidth", t.pictureWidth},
                              {"pictureHeight", t.pictureHeight},
                              {"created", t.created}}
                   .dump()
            << "\n";
      }
      return 0;
    });
  }
  if (*mapList) {
    return OnStorage(db, err, [&](cloud::Storage& storage) {
      for (const cloud::MapSummary& m : storage.ListMaps()) {
        out << nlohmann::json{{"id", m.id},
                              {"name", m.name},
                              {"created", m.created},
                              {"size", m.payloadBytes}}
                   .dump()
            << "\n";
      }
      return 0;
    });
  }
  // Only the two remove commands are left at this point, and both filled `id`, so this flag tells
  // them apart. A new subcommand has to be handled above this line, or it would be taken for "maps
  // remove".
  const bool target = remove->parsed();
  // A malformed ID is refused with 2 without opening the database. A well-formed one that matches
  // nothing gives 1 below.
  if (!cloud::IsValidId(id)) {
    err << "ar-cloud: not an ID: " << id << "\n";
    return 2;
  }
  return OnStorage(db, err, [&](cloud::Storage& storage) {
    const bool removed = target ? storage.RemoveTarget(id) : storage.RemoveMap(id);
    if (!removed) {
      err << "ar-cloud: no " << (target ? "target" : "map") << " " << id << "\n";
      return 1;
    }
    out << "removed " << id << "\n";
    return 0;
  });
}

}  // namespace arcloud
