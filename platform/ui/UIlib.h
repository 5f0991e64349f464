// The window framework: include this to use its classes.
#pragma once

#include "ui_manager.h"
