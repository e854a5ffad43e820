#pragma once

#include <string_view>

namespace quillet::cloud_stt {

// The public roots the speech service's certificate must chain to: the Debian CA bundle as it
// was when the app was built (PEM), never the trust settings of the machine it runs on.
std::string_view ca_roots();

}  // namespace quillet::cloud_stt
