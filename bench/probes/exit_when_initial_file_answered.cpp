// Linked into a bench build of the editor with --wrap: when the host finishes the bridge
// request of get_initial_file, the page has mounted App and been answered, so the start is
// over. The moment goes to stderr and the process ends at once, which lets hyperfine time the
// whole start from exec.
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>

extern "C" void __real_webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                                      WebKitURISchemeResponse* response);

extern "C" void __wrap_webkit_uri_scheme_request_finish_with_response(WebKitURISchemeRequest* request,
                                                                      WebKitURISchemeResponse* response) {
  const bool initial_file = g_strcmp0(webkit_uri_scheme_request_get_scheme(request), "bridge") == 0 &&
                            g_strcmp0(webkit_uri_scheme_request_get_path(request), "/get_initial_file") == 0;
  __real_webkit_uri_scheme_request_finish_with_response(request, response);
  if (!initial_file) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "ready %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
  std::fflush(stderr);
  _exit(0);
}
