// (being written)
#include "engine_fixture.h"
