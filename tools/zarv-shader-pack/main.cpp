// zarv-shader-pack: writes a shader pack in its stored form, a C++ source holding the pack LZ-packed as Base64
// text in a writable array (the program decodes it in place), for the build to compile into the library.
//
//   zarv-shader-pack base OUT.cpp SYMBOL GLSL_FOLDER      the base pack made from the GLSL templates
//   zarv-shader-pack 3d OUT.cpp SYMBOL GLSL_FOLDER        the 3-D pack made from the GLSL templates
//   zarv-shader-pack model OUT.cpp SYMBOL GLSL_FOLDER     the model pack made from the GLSL templates
//   zarv-shader-pack table OUT.cpp SYMBOL COUNT [FILE...] COUNT entries, the files' contents first, the rest
//                                                         empty ("-" for an empty entry between files)
//   zarv-shader-pack archive OUT.cpp SYMBOL [FOLDER]      a VFA archive of the folder's files (none: empty)
//   zarv-shader-pack d3d9base OUT.cpp SYMBOL GLSL_FOLDER  the Direct3D 9 base archive made from the templates
//   zarv-shader-pack d3d9modelcode OUT.cpp SYMBOL GLSL_FOLDER
//                                                         the Direct3D 9 model code table made from the templates
//   zarv-shader-pack filters OUT.cpp SYMBOL GLSL_FOLDER   the Direct3D 11 filter archive made from the templates
//   zarv-shader-pack d3d9model OUT.cpp SYMBOL GLSL_FOLDER the Direct3D 9 model archive (its filter shaders)
//   zarv-shader-pack channelmix OUT.cpp SYMBOL GLSL_FOLDER
//                                                         the Direct3D 11 precompiled channel selections (512)
//   zarv-shader-pack list filters|d3d9model GLSL_FOLDER   prints the filter entry names that archive carries
//
// The source defines `char SYMBOL[]` and `const std::size_t SYMBOLLength`.
#include "tools/zarv-shader-pack/shader_pack.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage:\n"
               "  zarv-shader-pack base OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack 3d OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack model OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack table OUT.cpp SYMBOL COUNT [FILE|- ...]\n"
               "  zarv-shader-pack archive OUT.cpp SYMBOL [FOLDER]\n"
               "  zarv-shader-pack d3d9base OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack d3d9modelcode OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack filters OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack d3d9model OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack channelmix OUT.cpp SYMBOL GLSL_FOLDER\n"
               "  zarv-shader-pack list filters|d3d9model GLSL_FOLDER\n");
  return 2;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "zarv-shader-pack: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  if (std::string(argv[1]) == "list") {
    const std::string which = argv[2];
    if (argc != 4 || (which != "filters" && which != "d3d9model")) return Usage();
    std::vector<std::string> names;
    std::string error;
    if (!ShaderPackFilterNames(argv[3], which == "d3d9model", &names, &error)) return Fail(error);
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return 0;
  }
  const std::string mode = argv[1], out = argv[2], symbol = argv[3];
  std::vector<uint8_t> block;
  std::string error, description;
  if (mode == "base" || mode == "3d") {
    if (argc != 5) return Usage();
    std::vector<std::string> entries;
    const bool made = mode == "base" ? ShaderPackBaseEntries(argv[4], &entries, &error)
                                     : ShaderPack3DEntries(argv[4], &entries, &error);
    if (!made || !ShaderPackTable(entries, &block, &error)) return Fail(error);
    description = (mode == "base" ? "The base shader pack, " : "The 3-D shader pack, ") +
                  std::to_string(entries.size()) + " entries";
  } else if (mode == "model") {
    if (argc != 5) return Usage();
    std::vector<std::string> entries;
    if (!ShaderPackModelEntries(argv[4], &entries, &error) || !ShaderPackTable(entries, &block, &error))
      return Fail(error);
    description = "The model shader pack, " + std::to_string(entries.size()) + " entries";
  } else if (mode == "d3d9modelcode") {
    if (argc != 5) return Usage();
    std::vector<std::string> entries;
    if (!ShaderPackD3D9ModelCodeEntries(argv[4], &entries, &error) || !ShaderPackTable(entries, &block, &error))
      return Fail(error);
    description = "The Direct3D 9 model code table, " + std::to_string(entries.size()) + " entries";
  } else if (mode == "channelmix") {
    if (argc != 5) return Usage();
    std::vector<std::string> entries;
    if (!ShaderPackChannelMixEntries(argv[4], &entries, &error) || !ShaderPackTable(entries, &block, &error))
      return Fail(error);
    description = "The Direct3D 11 precompiled channel selections, " + std::to_string(entries.size()) + " entries";
  } else if (mode == "table") {
    if (argc < 5) return Usage();
    char* end = nullptr;
    const long count = std::strtol(argv[4], &end, 10);
    if (*end != '\0' || count < 0 || count > 65535 || argc - 5 > count) return Usage();
    std::vector<std::string> entries(static_cast<size_t>(count));
    for (int i = 5; i < argc; ++i) {
      if (std::string(argv[i]) == "-") continue;
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) return Fail(std::string("cannot read ") + argv[i]);
      std::ostringstream s;
      s << in.rdbuf();
      entries[static_cast<size_t>(i - 5)] = s.str();
    }
    if (!ShaderPackTable(entries, &block, &error)) return Fail(error);
    description = "A shader table pack, " + std::to_string(count) + " entries";
  } else if (mode == "d3d9base") {
    if (argc != 5 || !ShaderPackD3D9BaseArchive(argv[4], &block, &error)) return argc != 5 ? Usage() : Fail(error);
    description = "The Direct3D 9 base shader archive";
  } else if (mode == "filters") {
    if (argc != 5 || !ShaderPackD3D11FilterArchive(argv[4], &block, &error)) return argc != 5 ? Usage() : Fail(error);
    description = "The Direct3D 11 filter shader archive";
  } else if (mode == "d3d9model") {
    if (argc != 5 || !ShaderPackD3D9ModelArchive(argv[4], &block, &error)) return argc != 5 ? Usage() : Fail(error);
    description = "The Direct3D 9 model shader archive";
  } else if (mode == "archive") {
    if (argc > 5) return Usage();
    if (!ShaderPackArchive(argc == 5 ? argv[4] : "", &block, &error)) return Fail(error);
    description = "A VFA archive pack";
  } else {
    return Usage();
  }
  const std::string source = ShaderPackSource(symbol, block, description);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(source.data(), static_cast<std::streamsize>(source.size()));
  if (!file) return Fail("cannot write " + out);
  return 0;
}
