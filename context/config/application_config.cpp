/*
 * Builds the "main" window's settings: it loads index.html, is titled with the product name and is
 * 800 by 600.
 */
#include "context/config/application_config.h"

#include "context/config/identity.h"

namespace kol {

WindowSettings make_main_window_settings() {
  WindowSettings window;
  window.label = "main";
  window.url = "index.html";
  window.title = std::string(product_name);
  window.width = 800;
  window.height = 600;
  return window;
}

}  // namespace kol
