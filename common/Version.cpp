#include <KQCommon/KQVersion.h>

DWORD KQGetVersion() { return KQCOMMON_VERSION; }
