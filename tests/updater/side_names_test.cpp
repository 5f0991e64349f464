// (being written)
#include "flow_fixture.h"
