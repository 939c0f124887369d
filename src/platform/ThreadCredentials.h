#pragma once

namespace platform {

// Linux: the calling thread takes a credentials object of its own, with the
// same ids, capabilities and flags. Every file a thread opens holds a
// reference on its thread's credentials, and threads share one object until
// one of them changes it: two workers opening files at once made its count
// bounce between their cores. Elsewhere nothing.
void useOwnCredentials();

} // namespace platform
