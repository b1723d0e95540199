#include "kelvash/core/singleton.h"
