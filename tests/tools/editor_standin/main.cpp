// Test-only stand-in for the editor's plug-in: plays the far side of the edit
// bridge's file contract so that the bridge can be tested end to end.
//
//   editor_standin --data-dir D heartbeat [--ts SECONDS]
//   editor_standin --data-dir D import ENGAGEMENT
//   editor_standin --data-dir D edit ENGAGEMENT NAME [--size W H] [--slow-ms N] [--seed N]
//   editor_standin --data-dir D status ENGAGEMENT [STEM ...]
//
// Every command first reads the bridge configuration "edit-bridge-config.json"
// in D for the outbox and inbox folders. `heartbeat` writes the heartbeat
// file in the outbox root ("ts" in seconds). `import` prints one line per
// file in the engagement's outbox folder, sidecars left out:
// "{file} rating={xmp:Rating of its sidecar, or none}". `edit` writes an
// image into the engagement's inbox folder as NAME (JPEG, PNG or WebP by the
// extension, any letter case), in four parts N milliseconds apart when
// slowed, with an XMP file beside it that the bridge must ignore. `status`
// writes the status file listing the stems as rejected.
// Exit status 0 on success, 2 on a bad command line, 1 on any other failure.
#include <png.h>
#include <webp/encode.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Roots {
  fs::path outbox;
  fs::path inbox;
};

int fail(const std::string& text) {
  std::cerr << "editor_standin: " << text << "\n";
  return 1;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<Roots> read_config(const fs::path& data_dir) {
  const auto text = read_file(data_dir / "edit-bridge-config.json");
  if (!text) return std::nullopt;
  const auto json = nlohmann::json::parse(*text, nullptr, false);
  if (!json.is_object() || !json.contains("outboxPath") || !json.contains("inboxPath")) return std::nullopt;
  return Roots{json["outboxPath"].get<std::string>(), json["inboxPath"].get<std::string>()};
}

// Written whole under a temporary name, then renamed, as the plug-in does
// with its small files.
bool write_atomically(const fs::path& path, const std::string& text) {
  const auto temp = path.string() + ".standin-tmp";
  {
    std::ofstream out(temp, std::ios::binary);
    out << text;
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(temp, path, error);
  return !error;
}

imaging::media::Image picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  imaging::media::Image image{width, height, 3, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      auto* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / (width ? width : 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (height ? height : 1));
      p[2] = static_cast<std::uint8_t>(seed * 37);
    }
  return image;
}

std::optional<Bytes> encode(const imaging::media::Image& image, const std::string& extension) {
  if (extension == "jpg" || extension == "jpeg") {
    auto bytes = imaging::media::jpeg::encode(image, 90);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
  }
  if (extension == "png") {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
    Bytes bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) return std::nullopt;
    bytes.resize(size);
    return bytes;
  }
  if (extension == "webp") {
    std::uint8_t* out = nullptr;
    const auto size = WebPEncodeRGB(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                                    static_cast<int>(image.width * 3), 90.0F, &out);
    if (size == 0) return std::nullopt;
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
  }
  return std::nullopt;
}

std::string lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

int heartbeat(const Roots& roots, std::optional<std::int64_t> ts) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const nlohmann::ordered_json beat = {
      {"ts", ts.value_or(now)}, {"generation", 1}, {"ticks", 1}, {"imports", 0}, {"pluginVersion", "standin"}};
  if (!write_atomically(roots.outbox / ".lumenfold-heartbeat.json", beat.dump())) return fail("heartbeat not written");
  return 0;
}

int import_outbox(const Roots& roots, const std::string& engagement) {
  const auto folder = roots.outbox / engagement;
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file() && lower(it->path().extension().string()) != ".xmp") files.push_back(it->path());
  if (error) return fail("cannot list " + folder.string());
  std::sort(files.begin(), files.end());
  const std::regex rating(R"(xmp:Rating(?:="|>)(-?\d+))");
  for (const auto& file : files) {
    auto sidecar = file;
    sidecar.replace_extension(".xmp");
    const auto text = read_file(sidecar);
    std::smatch found;
    std::string value = "none";
    if (text && std::regex_search(*text, found, rating)) value = found[1];
    std::cout << file.filename().string() << " rating=" << value << "\n";
  }
  return 0;
}

int edit(const Roots& roots, const std::string& engagement, const std::string& name, std::uint32_t width,
         std::uint32_t height, int slow_ms, std::uint32_t seed) {
  const fs::path file = roots.inbox / engagement / name;
  const auto extension = lower(file.extension().string().substr(file.extension().empty() ? 0 : 1));
  const auto bytes = encode(picture(width, height, seed), extension);
  if (!bytes) return fail("cannot encode a ." + extension + " image");
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  // The editor's own sidecar, which the bridge must not take for an image.
  auto sidecar = file;
  sidecar.replace_extension(".xmp");
  std::ofstream(sidecar, std::ios::binary) << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  std::ofstream out(file, std::ios::binary);
  const std::size_t parts = slow_ms > 0 ? 4 : 1;
  const std::size_t step = (bytes->size() + parts - 1) / parts;
  for (std::size_t at = 0; at < bytes->size(); at += step) {
    out.write(reinterpret_cast<const char*>(bytes->data() + at),
              static_cast<std::streamsize>(std::min(step, bytes->size() - at)));
    out.flush();
    if (slow_ms > 0 && at + step < bytes->size()) std::this_thread::sleep_for(std::chrono::milliseconds(slow_ms));
  }
  out.close();
  if (!out) return fail("cannot write " + file.string());
  return 0;
}

int status(const Roots& roots, const std::string& engagement, const std::vector<std::string>& stems) {
  const nlohmann::ordered_json file = {{"version", 1}, {"rejectedStems", stems}};
  std::error_code error;
  fs::create_directories(roots.inbox / engagement, error);
  if (!write_atomically(roots.inbox / engagement / ".lumenfold-status.json", file.dump()))
    return fail("status file not written");
  return 0;
}

int usage() {
  std::cerr << "usage: editor_standin --data-dir D heartbeat|import|edit|status ...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 3 || args[0] != "--data-dir") return usage();
  const auto roots = read_config(args[1]);
  if (!roots) return fail("no readable edit-bridge-config.json in " + args[1]);
  const auto& command = args[2];
  try {
    if (command == "heartbeat") {
      std::optional<std::int64_t> ts;
      if (args.size() == 5 && args[3] == "--ts") ts = std::stoll(args[4]);
      return heartbeat(*roots, ts);
    }
    if (command == "import" && args.size() == 4) return import_outbox(*roots, args[3]);
    if (command == "edit" && args.size() >= 5) {
      std::uint32_t width = 64, height = 48, seed = 1;
      int slow_ms = 0;
      for (std::size_t i = 5; i < args.size(); ++i) {
        if (args[i] == "--size" && i + 2 < args.size()) {
          width = static_cast<std::uint32_t>(std::stoul(args[++i]));
          height = static_cast<std::uint32_t>(std::stoul(args[++i]));
        } else if (args[i] == "--slow-ms" && i + 1 < args.size()) {
          slow_ms = std::stoi(args[++i]);
        } else if (args[i] == "--seed" && i + 1 < args.size()) {
          seed = static_cast<std::uint32_t>(std::stoul(args[++i]));
        } else {
          return usage();
        }
      }
      return edit(*roots, args[3], args[4], width, height, slow_ms, seed);
    }
    if (command == "status" && args.size() >= 4)
      return status(*roots, args[3], std::vector<std::string>(args.begin() + 4, args.end()));
  } catch (const std::exception& failed) {
    return fail(failed.what());
  }
  return usage();
}
