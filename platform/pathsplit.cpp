#include "platform/pathsplit.h"
