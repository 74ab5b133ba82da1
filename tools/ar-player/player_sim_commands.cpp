// The player's sim commands: changes to the simulated device, its room, and the map and cloud services.
// None runs a frame; each takes effect from the next frame on.

#include <exception>
#include <filesystem>
#include <memory>

#include "platform/ar/image_convert.h"
#include "platform/ar/map_cache.h"
#include "platform/ar/sim/cloud_service_simulator.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/ar/target.h"
#include "platform/engine/engine.h"
#include "tools/ar-player/player_script.h"

namespace armod {

namespace {

using Action = PlayerCommand::Action;

// The points-wall: 81 x 81 points 5 cm apart from -2 to 2 m in x and y.
constexpr int kWallPointsPerSide = 81;
// 81 points have 80 gaps between them, and 80 x 0.05 m is the 4 m from -2 to 2. The count, the
// spacing and the half size therefore have to change together, or the wall is no longer centred on
// x = 0 and y = 0.
constexpr float kWallSpacing = 0.05f;
constexpr float kWallHalfSize = 2.0f;
// Pictures added to the cloud library are this wide, in metres.
constexpr float kCloudPictureWidth = 0.1f;

// Matches the word against ar::Name of each allowed value, so a script spells a value just as
// ar::Name does, case included. `known` collects the names already passed over; when the loop ends
// without a match it holds the whole list for the error message.
template <class E>
E ReadName(ScriptWords& words, const char* what, std::initializer_list<E> values) {
  const std::string word = words.Word(what);
  std::string known;
  for (E value : values) {
    if (word == ar::Name(value)) return value;
    known += (known.empty() ? "" : ", ") + std::string(ar::Name(value));
  }
  throw ScriptLineError("'" + word + "' is no " + what + " (" + known + ")");
}

// The words have to be taken in the order x, y, z. Separate statements fix that for the first two,
// and the braces evaluate left to right, so z comes last. As arguments of an ordinary function
// call the three reads would have no specified order.
engine::Vector3 ReadVector(ScriptWords& words, const char* x, const char* y, const char* z) {
  const float a = words.Float(x);
  const float b = words.Float(y);
  return {a, b, words.Float(z)};
}

// With `rotationOptional` the line may end after the position, and the pose then keeps the
// rotation a new ar::Pose starts with. As soon as one more word follows, all three angles are
// read, so a rotation is given whole or left out whole.
ar::Pose ReadPose(ScriptWords& words, bool rotationOptional) {
  ar::Pose pose;
  pose.position = ReadVector(words, "X", "Y", "Z");
  if (rotationOptional && words.AtEnd()) return pose;
  pose.rotation = engine::EulerToQuaternion(ReadVector(words, "EX", "EY", "EZ"));
  return pose;
}

// Runs `change` against the simulators; the change itself never fails.
template <class F>
Action Change(F change) {
  // `change` is captured by copy, because the action runs after the parse function has returned
  // and its locals are gone. The empty optional means success.
  return [change](PlayerScript& s) {
    change(s.Sims());
    return std::optional<std::string>();
  };
}

// As Change, on a simulated service that a server may have replaced (--cloud, --map-service): then the
// command fails and says so.
template <class F>
Action ChangeService(bool cloud, F change) {
  return [cloud, change](PlayerScript& s) {
    const Simulators sims = s.Sims();
    // The test is part of the action, not of the parsing: a script that uses a replaced service
    // still reads as a good script and fails when it reaches this line. `cloud` picks the pointer
    // to test, true for the cloud service and false for the map service, and has to agree with the
    // one `change` uses.
    if (cloud ? sims.cloud == nullptr : sims.mapService == nullptr) {
      return std::optional<std::string>(
          cloud ? "the cloud service is a server (--cloud), not the simulated one"
                : "the map service is a server (--map-service), not the simulated one");
    }
    // Reached only with a non-null pointer for the chosen service, which is why the changes passed
    // in dereference it without a test of their own.
    change(sims);
    return std::optional<std::string>();
  };
}

// Called while the script is being parsed, so a picture that is absent or cannot be decoded stops
// the run before its first frame. The engine must therefore already be able to read files at parse
// time.
std::shared_ptr<const ar::Target> ReadCloudPicture(PlayerScript& script, const std::string& id,
                                                   const std::string& name, const std::string& path) {
  engine::Engine& engine = script.Engine();
  // An absolute path is used as it stands; a relative one is taken from the shipped data folder,
  // not from the directory the player was started in.
  const std::string file = std::filesystem::path(path).is_absolute()
                               ? path
                               : engine::FileService::Combine(engine.ShippedDataFolder(), path);
  // Reading, decoding and building the target share one handler, which turns their exceptions into
  // the ScriptLineError that marks a bad line, with the resolved path in the text so that a wrong
  // folder shows.
  try {
    ar::Image picture = ar::DecodePicture(engine.Files().ReadAllBytes(file));
    return std::make_shared<const ar::Target>(id, name, std::move(picture), kCloudPictureWidth);
  } catch (const std::exception& e) {
    throw ScriptLineError("cannot read the picture " + file + ": " + e.what());
  }
}

// Each parse function reads its words into locals and returns an action holding copies of them. A
// new command has to throw for bad arguments while parsing, not in the action. Branches that
// finish with free text (Text, RawRest or OptionalText) call no End; the others call it after
// their last word.
std::vector<PlayerCommand> MakeSimCommands() {
  std::vector<PlayerCommand> c;
  c.push_back({"camera", "X Y Z [EX EY EZ]", "the device camera's pose (Euler degrees)",
               [](ScriptWords& w, PlayerScript&) {
                 // A line without angles does not keep the camera's earlier rotation: the pose is
                 // built anew, so the rotation goes back to the one ar::Pose starts with.
                 const ar::Pose pose = ReadPose(w, true);
                 w.End();
                 return Change([pose](const Simulators& s) { s.device->SetCameraPose(pose); });
               }});
  c.push_back({"tracking", "NotTracking|Limited|Tracking", "the world tracking status",
               [](ScriptWords& w, PlayerScript&) {
                 const ar::TrackingStatus status =
                     ReadName(w, "tracking status",
                              {ar::TrackingStatus::NotTracking, ar::TrackingStatus::Limited,
                               ar::TrackingStatus::Tracking});
                 w.End();
                 return Change([status](const Simulators& s) { s.device->SetWorldTrackingStatus(status); });
               }});
  c.push_back({"motion-device", "MotionTracker|ARKit|ARCore [DELAY] | none",
               "the motion device, made DELAY frames after the start (2), or none that is ever made",
               [](ScriptWords& w, PlayerScript&) {
                 // `none` has to be tried before the device type is read, since ReadName throws
                 // for a word that names none of its values.
                 if (w.Flag("none")) {
                   w.End();
                   return Change([](const Simulators& s) { s.device->SetMotionDeviceUnsupported(); });
                 }
                 const ar::MotionTrackingDeviceType type =
                     ReadName(w, "motion device",
                              {ar::MotionTrackingDeviceType::MotionTracker,
                               ar::MotionTrackingDeviceType::ARKit, ar::MotionTrackingDeviceType::ARCore});
                 // AtEnd decides whether the default applies, so a written 0 is kept: `ARKit`
                 // gives a delay of 2 frames, `ARKit 0` a delay of 0.
                 const int delay = w.AtEnd() ? 2 : w.Int("the DELAY in frames", 0);
                 w.End();
                 return Change(
                     [type, delay](const Simulators& s) { s.device->SetMotionDevice(type, delay); });
               }});
  c.push_back({"plane", "Y", "a horizontal plane at height Y", [](ScriptWords& w, PlayerScript&) {
                 const float height = w.Float("the height Y");
                 w.End();
                 return Change([height](const Simulators& s) { s.device->AddHorizontalPlane(height); });
               }});
  c.push_back({"planes-clear", "", "no horizontal planes", [](ScriptWords& w, PlayerScript&) {
                 w.End();
                 return Change([](const Simulators& s) { s.device->ClearPlanes(); });
               }});
  c.push_back({"point", "X Y Z", "one feature point of the room", [](ScriptWords& w, PlayerScript&) {
                 const engine::Vector3 point = ReadVector(w, "X", "Y", "Z");
                 w.End();
                 return Change([point](const Simulators& s) { s.points->AddPoint(point); });
               }});
  c.push_back({"points", "X0 Y0 Z0 X1 Y1 Z1 COUNT [SEED]",
               "COUNT points spread in the box, the same for a SEED (1)", [](ScriptWords& w, PlayerScript&) {
                 const engine::Vector3 min = ReadVector(w, "X0", "Y0", "Z0");
                 const engine::Vector3 max = ReadVector(w, "X1", "Y1", "Z1");
                 const int count = w.Int("the COUNT", 0);
                 // Two lines with the same box and COUNT and no SEED both use 1 and so ask for the
                 // same points; a second, different cloud in that box needs a SEED of its own.
                 const int seed = w.AtEnd() ? 1 : w.Int("the SEED", 0);
                 w.End();
                 return Change([=](const Simulators& s) {
                   s.points->ScatterInBox(min, max, count, static_cast<std::uint32_t>(seed));
                 });
               }});
  c.push_back({"points-wall", "D", "81x81 points 5 cm apart from -2 to 2 m in x and y at z = D",
               [](ScriptWords& w, PlayerScript&) {
                 const float depth = w.Float("the depth D");
                 w.End();
                 return Change([depth](const Simulators& s) {
                   // The wall is built when the command runs, so the parsed script holds just the
                   // depth and not 81 x 81 = 6561 points. Reserving that many keeps the vector
                   // from growing in the loop.
                   std::vector<engine::Vector3> wall;
                   wall.reserve(kWallPointsPerSide * kWallPointsPerSide);
                   for (int row = 0; row < kWallPointsPerSide; ++row) {
                     for (int column = 0; column < kWallPointsPerSide; ++column) {
                       // Each coordinate comes from its index instead of a running sum, so
                       // rounding errors do not add up along a row. Column 0 gives -2, column 40
                       // gives 0 and column 80 gives 2, to float precision.
                       wall.emplace_back(-kWallHalfSize + kWallSpacing * static_cast<float>(column),
                                         -kWallHalfSize + kWallSpacing * static_cast<float>(row), depth);
                     }
                   }
                   s.points->AddPoints(wall);
                 });
               }});
  c.push_back({"points-clear", "", "no feature points", [](ScriptWords& w, PlayerScript&) {
                 w.End();
                 return Change([](const Simulators& s) { s.points->Clear(); });
               }});
  c.push_back({"floor", "Y SIZE", "a dense mesh floor at height Y, SIZE metres square",
               [](ScriptWords& w, PlayerScript&) {
                 const float height = w.Float("the height Y");
                 const float size = w.Float("the SIZE");
                 // Written as a negated comparison so that a NaN is refused as well; `size <= 0`
                 // would let one through.
                 if (!(size > 0)) throw ScriptLineError("the SIZE must be positive");
                 w.End();
                 return Change([height, size](const Simulators& s) { s.denseMesh->AddFloor(height, size); });
               }});
  c.push_back({"surface", "X Y Z EX EY EZ W D", "a dense mesh rectangle W by D metres, facing its pose's +Y",
               [](ScriptWords& w, PlayerScript&) {
                 // The rotation is required here because W and D follow it: if it could be left
                 // out, those two numbers would be read as angles.
                 const ar::Pose pose = ReadPose(w, false);
                 const float width = w.Float("the width W");
                 const float depth = w.Float("the depth D");
                 // The negated form refuses zero, negative and NaN values for either side, as in
                 // floor.
                 if (!(width > 0 && depth > 0)) throw ScriptLineError("W and D must be positive");
                 w.End();
                 return Change([pose, width, depth](const Simulators& s) {
                   s.denseMesh->AddSurface(pose, engine::Vector2(width, depth));
                 });
               }});
  c.push_back({"map-service", "latency N | fail-host TEXT | fail-download TEXT",
               "frames from a request to its answer, or the next upload or download fails with TEXT (once)",
               [](ScriptWords& w, PlayerScript&) {
                 // The first word decides how the remainder is read: a number for latency, free
                 // text for the two failures.
                 const std::string what = w.Word("latency, fail-host or fail-download");
                 if (what == "latency") {
                   const int frames = w.Int("the latency N", 1);
                   w.End();
                   return ChangeService(
                       false, [frames](const Simulators& s) { s.mapService->SetLatencyFrames(frames); });
                 }
                 if (what == "fail-host" || what == "fail-download") {
                   std::string message = w.Text();
                   // Both failures share one action. The choice is reduced to a bool here, so the
                   // action captures that and the message instead of comparing the word again when
                   // it runs.
                   const bool host = what == "fail-host";
                   return ChangeService(false, [host, message](const Simulators& s) {
                     if (host) {
                       s.mapService->FailNextHost(message);
                     } else {
                       s.mapService->FailNextDownload(message);
                     }
                   });
                 }
                 // Thrown during parsing, so a misspelt word is reported even if the run would
                 // never have reached this line.
                 throw ScriptLineError("'" + what + "' is none of latency, fail-host, fail-download");
               }});
  c.push_back(
      {"map-cache", "clear", "deletes every map in the local map cache", [](ScriptWords& w, PlayerScript&) {
         // The word is demanded although it is the single choice, so that a bare map-cache is a
         // bad line and deletes nothing.
         if (w.Word("clear") != "clear") throw ScriptLineError("map-cache takes clear");
         w.End();
         // This works on the engine's own cache and not on a simulator, so it fits neither Change
         // nor ChangeService and runs whichever map service is in use. The return type is spelled
         // out because the two returns, a string and nullopt, would otherwise deduce different
         // types.
         return Action([](PlayerScript& s) -> std::optional<std::string> {
           try {
             ar::MapCache(s.Engine()).Clear();
           } catch (const std::exception& e) {
             // Deleting can fail while the script runs, so the exception becomes the command's
             // failure text here instead of leaving the action.
             return std::string("cannot clear the map cache: ") + e.what();
           }
           return std::nullopt;
         });
       }});
  c.push_back(
      {"cloud-add", "ID NAME PATH",
       "a cloud library picture with unique id ID and picture-source NAME, read from PATH (shipped data)",
       [](ScriptWords& w, PlayerScript& script) {
         std::string id = w.Name("the unique ID");
         std::string name = w.Name("the picture-source NAME");
         // The path takes what is left of the line, so it has to stay the last argument.
         const std::string path = w.RawRest();
         if (path.empty()) throw ScriptLineError("needs the PATH of a picture");
         // The picture is decoded once, here, and the action keeps a shared pointer, so copying
         // the action does not copy the pixels. It is read even if the cloud service turns out to
         // be a server and the action then fails.
         std::shared_ptr<const ar::Target> target = ReadCloudPicture(script, id, name, path);
         return ChangeService(true, [target](const Simulators& s) { s.cloud->AddTarget(target); });
       }});
  c.push_back({"cloud-status", "STATUS [MESSAGE]", "the next cloud answer has this status and no target",
               [](ScriptWords& w, PlayerScript&) {
                 const ar::CloudStatus status =
                     ReadName(w, "cloud status",
                              {ar::CloudStatus::UnknownError, ar::CloudStatus::FoundTarget,
                               ar::CloudStatus::TargetNotFound, ar::CloudStatus::ReachedAccessLimit,
                               ar::CloudStatus::RequestIntervalTooLow});
                 // An absent MESSAGE is passed on as an absent optional, not replaced by a text
                 // made up here.
                 std::optional<std::string> message = w.OptionalText();
                 return ChangeService(true, [status, message](const Simulators& s) {
                   s.cloud->InjectStatus(status, message);
                 });
               }});
  c.push_back(
      {"cloud-latency", "N", "frames from a cloud request to its answer", [](ScriptWords& w, PlayerScript&) {
         const int frames = w.Int("the latency N", 1);
         w.End();
         return ChangeService(true, [frames](const Simulators& s) { s.cloud->SetLatencyFrames(frames); });
       }});
  return c;
}

}  // namespace

// The table is built on the first call and kept in a static local, so the returned reference and
// pointers into it stay valid from then on, and C++ guarantees that the initialisation happens
// once even with several threads calling.
const std::vector<PlayerCommand>& PlayerScript::SimCommands() {
  static const std::vector<PlayerCommand> commands = MakeSimCommands();
  return commands;
}

}  // namespace armod
