/*
 * Gives the six reports empty bodies, so callers can use this bridge like the others without a
 * platform check.
 */
#include "host_bridge/ios_bridge.h"

void IosBridge::SaveToAlbom(const std::string& /*path*/) {}
void IosBridge::KavoStart() {}
void IosBridge::RecognizeSuccess(const std::string& /*name*/, std::int32_t /*isLocked*/) {}
void IosBridge::RecognizeLose() {}
void IosBridge::OnClickModel(const std::string& /*name*/) {}
void IosBridge::OnModelLoadFinish(const std::string& /*name*/, std::int32_t /*errorCode*/) {}
