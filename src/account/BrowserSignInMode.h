#pragma once

namespace lectoria {

// Which button started a browser sign-in.
enum class BrowserSignInMode { signIn, createAccount };

} // namespace lectoria
