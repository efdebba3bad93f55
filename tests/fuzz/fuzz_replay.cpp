// Replays inputs through a fuzz target without libFuzzer, so that the test build runs every
// seed and every past crash input as an ordinary test: each argument is a file, or a folder
// whose files are all replayed in name order (a missing folder holds none). A fault aborts
// under the sanitizers with the file's name printed before it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* pArgc, char*** ppArgv);

namespace {

namespace fs = std::filesystem;

// The files an argument names, in name order.
std::vector<fs::path> _Inputs(const fs::path& Arg) {
  std::vector<fs::path> Files;
  std::error_code Ec;
  if (fs::is_directory(Arg, Ec)) {
    for (const fs::directory_entry& e : fs::directory_iterator(Arg, Ec)) {
      if (e.is_regular_file(Ec)) Files.push_back(e.path());
    }
  } else if (fs::exists(Arg, Ec)) {
    Files.push_back(Arg);
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

bool _Replay(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    fprintf(stderr, "replay: cannot read %s\n", File.c_str());
    return false;
  }
  std::vector<uint8_t> Bytes((std::istreambuf_iterator<char>(In)),
                             std::istreambuf_iterator<char>());
  fprintf(stderr, "replay: %s (%zu bytes)\n", File.c_str(), Bytes.size());
  // A copy of exactly the input's size, so that the sanitizers see a read past its end.
  uint8_t* pData = new uint8_t[Bytes.size()];
  std::copy(Bytes.begin(), Bytes.end(), pData);
  LLVMFuzzerTestOneInput(pData, Bytes.size());
  delete[] pData;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int NumFiles = 0;
  bool Ok = true;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& File : _Inputs(argv[i])) {
      Ok = _Replay(File) && Ok;
      ++NumFiles;
    }
  }
  fprintf(stderr, "replay: %d inputs\n", NumFiles);
  return Ok && NumFiles > 0 ? 0 : 1;
}
