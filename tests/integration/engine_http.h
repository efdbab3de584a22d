/*
 * Builds a platform::HttpRequest for tests and reduces the outcome to a status and a body.
 * http_request picks the body from its inputs: a non-empty files list makes a multipart POST with
 * any fields sent first as plain parts, fields alone make a urlencoded POST, and neither leaves
 * the method at the HttpRequest default with no body. http_get and http_post only forward to it.
 * eventually polls a predicate on the calling thread, sleeping between tries.
 */
#pragma once
// Talking to the engine on loopback in tests, through Kivo's HTTP module.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http.h"

namespace kivo::test {

struct HttpReply {
  long status = 0;  // 0: no answer
  std::string body;
};

// fields: form fields; files: (field, path) uploaded as multipart form data when not empty.
inline HttpReply http_request(const std::string& url, const std::vector<std::string>& headers = {},
                              const std::vector<std::pair<std::string, std::string>>* fields = nullptr,
                              const std::vector<std::pair<std::string, std::filesystem::path>>& files = {}) {
  platform::HttpRequest request;
  request.url = url;
  request.headers = headers;
  // Test requests go direct without a proxy, wait at most 10 s and set a body limit of 64 MiB.
  request.use_proxy = false;
  request.timeout = std::chrono::seconds(10);
  request.body_limit = 64 * platform::MIB;
  if (!files.empty()) {
    const std::string boundary = "kivo-test-boundary-7d1f";
    request.method = "POST";
    request.headers.push_back("Content-Type: multipart/form-data; boundary=" + boundary);
    // Appends one part. A non-empty file_name makes it a file upload with a filename and an
    // octet-stream type; an empty one makes it a plain form field.
    auto part = [&](const std::string& name, const std::string& file_name, const std::string& data) {
      request.body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
      if (!file_name.empty())
        request.body += "; filename=\"" + file_name + "\"\r\nContent-Type: application/octet-stream";
      request.body += "\r\n\r\n" + data + "\r\n";
    };
    if (fields)
      for (const auto& [k, v] : *fields) part(k, "", v);
    for (const auto& [k, path] : files) {
      // The whole file is read as raw bytes. A file that cannot be opened gives an empty part, not
      // an error.
      std::ifstream in(path, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      part(k, path.filename().string(), bytes.str());
    }
    // The closing delimiter has two trailing dashes, which end the multipart body.
    request.body += "--" + boundary + "--\r\n";
  } else if (fields) {
    request.method = "POST";
    request.headers.push_back("Content-Type: application/x-www-form-urlencoded");
    request.body = platform::http_form(*fields);
  }
  auto reply = platform::http_request(request);
  // A failed request maps to status 0 and an empty body, so callers tell a missing answer from an
  // HTTP error by the status alone.
  if (!reply) return {};
  return {reply->status, std::move(reply->body)};
}

inline HttpReply http_get(const std::string& url, const std::vector<std::string>& headers = {}) {
  return http_request(url, headers);
}

inline HttpReply http_post(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields,
                           const std::vector<std::pair<std::string, std::filesystem::path>>& files = {}) {
  return http_request(url, {}, &fields, files);
}

// Polls until check() holds or the limit passes.
template <class F>
bool eventually(F check, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
  // check runs at least once, even with a zero limit. When the deadline passes during a sleep, one
  // more check runs, so the real wait can exceed limit by up to one step plus one check.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace kivo::test
