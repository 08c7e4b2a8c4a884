// The operator's counts of one period live with the file that keeps them
// (settings/audit_counts.h), which the editor reads too.
#pragma once

#include "settings/audit_counts.h"
