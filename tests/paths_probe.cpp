// Runs path-table calls named on the command line against the library it finds at run time and
// prints each result on a line, so that a test can drive a copy of the library installed in a
// prefix of its own. Commands: init N, get KIND, set KIND TEXT, production TEXT, save,
// release FLAG, default KIND. An exception of the library ends the run with its name and cause.
#include <KQCommon/KQCommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

KQPathType Kind(const char* text) { return static_cast<KQPathType>(std::atoi(text)); }

int Run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* command = argv[i];
    const char* a = i + 1 < argc ? argv[i + 1] : "";
    const char* b = i + 2 < argc ? argv[i + 2] : "";
    if (!std::strcmp(command, "init")) {
      std::printf("%d\n", KQInitPath(std::atoi(a)));
      ++i;
    } else if (!std::strcmp(command, "get")) {
      const char* path = KQGetPath(Kind(a));
      std::printf("%s\n", path ? path : "(null)");
      ++i;
    } else if (!std::strcmp(command, "set")) {
      std::printf("%d\n", KQSetPath(Kind(a), b));
      i += 2;
    } else if (!std::strcmp(command, "production")) {
      std::printf("%d\n", KQSetProductionPath(a));
      ++i;
    } else if (!std::strcmp(command, "save")) {
      std::printf("%d\n", KQSavePath());
    } else if (!std::strcmp(command, "release")) {
      KQReleasePath(std::atoi(a));
      std::printf("released\n");
      ++i;
    } else if (!std::strcmp(command, "default")) {
      std::printf("%s\n", KQDefaultPath(Kind(a)).GetString());
      ++i;
    } else {
      std::printf("unknown command %s\n", command);
      return 2;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const CArchiveException& e) {
    std::printf("CArchiveException %d\n", e.m_cause);
  } catch (const CFileException& e) {
    std::printf("CFileException %d\n", e.m_cause);
  }
  return 0;
}
