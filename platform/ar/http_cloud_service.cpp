/*
 * Sends one camera picture to a recognition server on a worker and turns whatever comes back into
 * a single CloudRecognizationResult. Install builds the service and hands its ownership to the
 * MappingSystem, through which Resolve also posts its results. Resolve encodes the picture, sends
 * it, reads the JSON reply step by step and returns early at the first part that does not fit. The
 * pictures of found targets sit in a map shared by the jobs and guarded by its own mutex.
 */
#include "platform/ar/http_cloud_service.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/ar/image_convert.h"
#include "platform/ar/map_cache.h"
#include "platform/ar/map_system.h"
#include "platform/ar/service_client.h"
#include "platform/ar/target.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"
#include "platform/engine/json_numbers.h"
#include "platform/engine/json_value.h"

namespace ar {

namespace {

CloudRecognizationResult Unknown(std::string message) {
  CloudRecognizationResult result;
  result.status = CloudStatus::UnknownError;
  result.errorMessage = std::move(message);
  return result;
}

// A focal length of zero or less on either axis leaves out the whole query, principal point
// included. With 500 for both focal lengths and a centre of 320, 240 it gives
// "?fx=500.000000&fy=500.000000&cx=320.000000&cy=240.000000", as std::to_string writes six
// decimals.
std::string Query(const CameraParameters& parameters) {
  if (parameters.focalLength.x <= 0 || parameters.focalLength.y <= 0) return "";
  return "?fx=" + std::to_string(parameters.focalLength.x) +
         "&fy=" + std::to_string(parameters.focalLength.y) +
         "&cx=" + std::to_string(parameters.principalPoint.x) +
         "&cy=" + std::to_string(parameters.principalPoint.y);
}

}  // namespace

HttpCloudService::HttpCloudService(engine::Engine& engine, int timeoutSeconds)
    : engine_(engine), timeoutSeconds_(timeoutSeconds) {}

HttpCloudService& HttpCloudService::Install(engine::Engine& engine, int timeoutSeconds) {
  auto service = std::make_unique<HttpCloudService>(engine, timeoutSeconds);
  // Taken before the move, which leaves the pointer empty; the object itself stays where it is.
  HttpCloudService& ref = *service;
  MappingSystem::Of(engine).SetCloudService(std::move(service));
  return ref;
}

void HttpCloudService::Resolve(CloudRequest request, std::function<void(CloudRecognizationResult)> done) {
  MappingSystem& mapping = MappingSystem::Of(engine_);
  // Each outcome below leaves through this, the refused address included, so the callback is
  // posted and not run on the worker. The MappingSystem is held by reference and has to outlive
  // the job.
  auto answer = [&mapping, done = std::move(done)](CloudRecognizationResult result) {
    mapping.Post([done, result = std::move(result)]() mutable { done(std::move(result)); });
  };
  if (!ServiceClient::IsServiceAddress(request.config.serverAddress)) {
    return answer(Unknown("this cloud service takes http:// and https:// addresses only"));
  }
  // The job gets copies of the timeout and of the shared pointer to the pictures, not this, so it
  // can finish after the service is gone.
  const int timeout = timeoutSeconds_;
  engine_.Workers().Submit([request = std::move(request), answer, timeout, pictures = pictures_]() {
    try {
      const ServiceClient client(request.config, timeout);
      const std::vector<std::uint8_t> jpeg = assets::EncodeJpeg(ToEngineImage(request.picture), 85);
      const ServiceReply reply = client.Send("POST", "/v1/recognize" + Query(request.parameters),
                                             std::string(jpeg.begin(), jpeg.end()), "image/jpeg");
      // Tested before the general failure check, which would turn it into an unknown error.
      if (reply.status == 429) {
        CloudRecognizationResult result;
        result.status = CloudStatus::ReachedAccessLimit;
        result.errorMessage = client.Describe(reply);
        return answer(std::move(result));
      }
      if (!reply.Ok()) return answer(Unknown(client.Describe(reply)));
      // A reply that is not JSON leaves this empty. The status then reads as "" and the target as
      // null, so it ends in the answer below that quotes the reply.
      std::optional<engine::JsonValue> body;
      try {
        body = engine::ParseJson(reply.body);
      } catch (const engine::JsonError&) {
      }
      const engine::JsonValue* given = body ? body->Find("status") : nullptr;
      const std::string status = given != nullptr && given->IsString() ? given->text : "";
      if (status == "TargetNotFound") {
        CloudRecognizationResult result;
        result.status = CloudStatus::TargetNotFound;
        return answer(std::move(result));
      }
      const engine::JsonValue* target = body ? body->Find("target") : nullptr;
      const engine::JsonValue* idGiven = target != nullptr ? target->Find("id") : nullptr;
      const engine::JsonValue* name = target != nullptr ? target->Find("name") : nullptr;
      const engine::JsonValue* widthGiven = target != nullptr ? target->Find("width") : nullptr;
      float width = 0;
      // ReadJsonFloat returns an error text, so empty means that the width was read. The status,
      // ID, name and width must all fit before any of them is used.
      if (status != "FoundTarget" || idGiven == nullptr || !idGiven->IsString() || name == nullptr ||
          !name->IsString() || widthGiven == nullptr ||
          !engine::ReadJsonFloat(*widthGiven, width, true).empty()) {
        return answer(
            Unknown("the cloud service's answer is not one this client knows: " + reply.body.substr(0, 200)));
      }
      const std::string& id = idGiven->text;
      // The id names the target's cache file and goes into the next request's path.
      if (!IsValidMapId(id)) return answer(Unknown("the cloud service answered a target id that is not one"));
      std::shared_ptr<const Image> picture;
      {
        // Held for the lookup only, so a slow download does not hold up other jobs. Two jobs that
        // miss the same ID at once both fetch it, and the later one replaces the entry.
        std::lock_guard lock(pictures->mutex);
        if (const auto found = pictures->byId.find(id); found != pictures->byId.end())
          picture = found->second;
      }
      if (!picture) {
        const ServiceReply pictureReply = client.Send("GET", "/v1/targets/" + id + "/picture");
        if (!pictureReply.Ok()) return answer(Unknown(client.Describe(pictureReply)));
        picture = std::make_shared<const Image>(DecodePicture(std::span(
            reinterpret_cast<const std::uint8_t*>(pictureReply.body.data()), pictureReply.body.size())));
        // Reached only after the fetch and the decoding worked, so a failed picture is not kept
        // and the next recognition of this ID asks for it again.
        std::lock_guard lock(pictures->mutex);
        pictures->byId[id] = picture;
      }
      CloudRecognizationResult result;
      result.status = CloudStatus::FoundTarget;
      result.target = std::make_shared<Target>(id, name->text, *picture, width);
      answer(std::move(result));
    } catch (const std::exception& e) {
      // Encoding, sending and decoding may throw on the worker; the caller still gets a result.
      answer(Unknown(std::string("the cloud request failed: ") + e.what()));
    }
  });
}

}  // namespace ar
