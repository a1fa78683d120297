// The chat's test for a waiting key, which also keeps the door's session checks running while the
// caller is silent.
#pragma once

namespace tv::chat {

// True when a key is waiting (the idle timer starts again and the last-minute warning is re-armed).
// Otherwise, every 10 seconds of idling (or when the idle timer shows more than 10 seconds in
// either direction: never started, or the clock went back), the door's session check runs and
// the door may give its last-minute warning; the result is then false.
bool InputPending();

}  // namespace tv::chat
