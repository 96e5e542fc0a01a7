#pragma once

#include <QString>

// The RDS name of a programme type (0-31), as European receivers show it; empty for none or
// an unknown number.
QString programmeTypeName(int programmeType);
