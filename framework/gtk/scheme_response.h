#pragma once
#include <webkit2/webkit2.h>

#include "framework/bridge_protocol.h"

namespace kol::gtk {

// Finishes a scheme request from memory. The header map replaces WebKit's own, so the content
// type goes into it as well.
void finish_with_response(WebKitURISchemeRequest* request, BridgeHttpResponse response);

}  // namespace kol::gtk
