/*
 * Stores maps on a server and fetches them back, with the network work done in worker jobs. Host
 * writes the map as a StoredMapRecord in JSON, posts it as base64 text inside a JSON body and
 * takes the new ID from the reply. Download reads a reply's body directly as such a record and
 * checks its version. Both give each job a ServiceClient of its own and report success or failure
 * through Answer, which posts the callback to the MappingSystem.
 */
#include "platform/ar/http_map_service.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "platform/ar/image_convert.h"
#include "platform/ar/map_cache.h"
#include "platform/ar/map_system.h"
#include "platform/ar/service_client.h"
#include "platform/ar/stored_map_record.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"
#include "platform/engine/json_record.h"
#include "platform/io/base64.h"

namespace ar {

namespace {
MapServiceResult Failed(std::string error) {
  MapServiceResult result;
  result.error = std::move(error);
  return result;
}

// A view without a copy: the text must outlive the span and stay unchanged while it is used.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}
}  // namespace

// The parameter is moved from here, so the check in the body has to read the member.
HttpMapService::HttpMapService(engine::Engine& engine, CloudServiceConfig config, int timeoutSeconds)
    : engine_(engine), config_(std::move(config)), timeoutSeconds_(timeoutSeconds) {
  // The address is checked now, so a bad one fails at start rather than at the first map.
  ServiceClient check(config_, timeoutSeconds_);
}

HttpMapService& HttpMapService::Install(engine::Engine& engine, CloudServiceConfig config,
                                        int timeoutSeconds) {
  // A bad address throws here, before SetMapService is reached, so the service set until then
  // stays in place.
  auto service = std::make_unique<HttpMapService>(engine, std::move(config), timeoutSeconds);
  HttpMapService& ref = *service;
  MappingSystem::Of(engine).SetMapService(std::move(service));
  return ref;
}

namespace {
// Hands the answer to the main thread.
void Answer(MappingSystem& mapping, MapServiceCallback done, MapServiceResult result) {
  // The lambda is mutable because the result is moved out of it into the callback; it is meant to
  // run once.
  mapping.Post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
}
}  // namespace

void HttpMapService::Host(MapHostRequest request, MapServiceCallback done) {
  MappingSystem& mapping = MappingSystem::Of(engine_);
  // The job keeps what it needs, not the service, which may go before it ends.
  engine_.Workers().Submit([&mapping, client = ServiceClient(config_, timeoutSeconds_),
                            request = std::move(request), done = std::move(done)]() mutable {
    try {
      // The ID is known only from the server's reply, so the record does not carry it; Download
      // likewise fills it in from its own argument.
      const StoredMapRecord record{kPayloadVersion, "", request.name, request.points};
      const std::string payload = engine::JsonWrite(record);
      nlohmann::json body = {{"name", request.name}, {"payload", io::EncodeBase64(BytesOf(payload))}};
      // A missing or empty preview leaves the key out of the body altogether.
      if (request.preview && !request.preview->Empty()) {
        body["preview"] = io::EncodeBase64(assets::EncodeJpeg(ToEngineImage(*request.preview), 85));
      }
      const ServiceReply reply = client.Send("POST", "/v1/maps", body.dump());
      if (!reply.Ok())
        return Answer(mapping, std::move(done), Failed("the map was not hosted: " + client.Describe(reply)));
      // With false as the last argument a broken reply gives a discarded value instead of an
      // exception. That is not an object, so the ID becomes null and ends in the same failure as a
      // reply without one.
      const nlohmann::json answer = nlohmann::json::parse(reply.body, nullptr, false);
      const nlohmann::json id = answer.is_object() ? answer.value("id", nlohmann::json()) : nlohmann::json();
      // The type is tested first, since get would throw on a value that is not a string.
      if (!id.is_string() || !IsValidMapId(id.get<std::string>()))
        return Answer(mapping, std::move(done), Failed("the map service's answer carries no map ID"));
      MapServiceResult result;
      result.success = true;
      // Only the ID comes from the server; the name and points are those of the request.
      result.map = SparseMapPayload{id.get<std::string>(), request.name, request.points};
      Answer(mapping, std::move(done), std::move(result));
    } catch (const std::exception& e) {
      Answer(mapping, std::move(done), Failed(std::string("the map was not hosted: ") + e.what()));
    }
  });
}

void HttpMapService::Download(const std::string& id, MapServiceCallback done) {
  MappingSystem& mapping = MappingSystem::Of(engine_);
  // The ID becomes part of the request's path, so it is checked before any job is started.
  if (!IsValidMapId(id)) return Answer(mapping, std::move(done), Failed("invalid map ID"));
  engine_.Workers().Submit([&mapping, client = ServiceClient(config_, timeoutSeconds_), id,
                            done = std::move(done)]() mutable {
    try {
      const ServiceReply reply = client.Send("GET", "/v1/maps/" + id);
      // A map that does not exist gets its own message, ahead of the general failure.
      if (reply.status == 404) return Answer(mapping, std::move(done), Failed("map not found: " + id));
      if (!reply.Ok())
        return Answer(mapping, std::move(done),
                      Failed("the map was not downloaded: " + client.Describe(reply)));
      // A change to the record's layout needs a new kPayloadVersion, and maps stored before it are
      // then refused here: with the constant at 2, a record of version 1 fails.
      const std::optional<StoredMapRecord> record = engine::JsonRead<StoredMapRecord>(reply.body);
      if (!record || record->Version != kPayloadVersion)
        return Answer(
            mapping, std::move(done),
            Failed("the stored map is not a map of version " + std::to_string(kPayloadVersion) + ": " + id));
      MapServiceResult result;
      result.success = true;
      result.map = SparseMapPayload{id, record->Name, record->Points};
      Answer(mapping, std::move(done), std::move(result));
    } catch (const std::exception& e) {
      Answer(mapping, std::move(done), Failed("the stored map is damaged: " + id + " (" + e.what() + ")"));
    }
  });
}

}  // namespace ar
