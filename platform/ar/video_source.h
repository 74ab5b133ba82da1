#pragma once
// Where a video screen's player reads a shipped video from: the shipped file itself, or on Android a copy
// in the app data folder (below API level 29) or the web copy of the sample videos (from level 29 on).
// Every video screen script resolves its source here and keeps only its own play rules.

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/ref.h"

namespace engine {
class Script;
}
namespace media {
class VideoPlayer;
}

namespace ar {

// From this Android API level on, a video is streamed from the web instead of read from a local copy.
inline constexpr int kWebVideoApiLevel = 29;
inline constexpr float kWebVideoNoticeSeconds = 5;
inline constexpr std::string_view kWebVideoNotice =
    "Use web video to workaround Kavo VideoPlayer bug on Android Q\nthe video play may be slow";
// A placeholder: nothing in the module fetches from it, a phone's player streams from it.
inline constexpr std::string_view kSampleVideoBaseUrl = "https://media.example.com/lumo/video/";
inline constexpr std::string_view kWebPathPrefix = "https://";

enum class VideoSourceResult {
  Direct,   // the player has its final URL
  Copying,  // the shipped file is read and copied first; the callback follows once the URL is given
  Refused,  // the path is not a relative path inside the shipped data folder; logged, nothing read
};

// Whether `videoInShippedData` names a file inside the shipped data folder: not empty, not absolute, no
// "\\", no ".." segment and no NUL.
bool IsShippedVideoPath(std::string_view videoInShippedData);

// Sets `player`'s source to URL and resolves `videoInShippedData` (relative to the shipped data folder):
// off Android the player gets the shipped file's URL at once, even for a missing file. On Android the
// path is in the app data folder; from API level 29 the notice is queued and the player gets the base URL
// followed by the file name; below it an existing copy is used at once, else the shipped file is read and
// copied in frame tasks of `owner`, and once the copy is on disk the player gets its URL and `onCopied`
// runs. `onCopied` never runs when the read or the copy fails (each logged) or the tasks end with the
// owner's object; a copy already queued is still finished on disk.
// Throws what reading the API level throws, before touching the player.
VideoSourceResult ResolveVideoSource(engine::Script& owner, engine::Ref<media::VideoPlayer> player,
                                     std::string_view videoInShippedData, std::function<void()> onCopied);

}  // namespace ar
