// How often a changing window is drawn: once a frame, whatever the rate at
// which a sort run or a save changes what it shows.
#pragma once

namespace ordalis {

// A run changes the count, the file list and the status box once per photo,
// thousands of times a second; drawing each change would cost more than reading
// the photo. Thirty pictures a second show the run moving just as well.
inline constexpr int kFrameMilliseconds = 33;

}  // namespace ordalis
