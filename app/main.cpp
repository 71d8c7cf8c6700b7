// The viewer program's one application object; mfc_main runs it.

#include "Keplan.h"

CKeplanApp theApp;
