// The service's endpoints (see main.cpp for what each one answers).
#pragma once

#include <httplib.h>

namespace service {

void AddRoutes(httplib::Server& server);

}  // namespace service
