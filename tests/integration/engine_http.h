#pragma once
// Minimal HTTP client for talking to the engine on loopback in tests.
#include <curl/curl.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kivo::test {

struct HttpReply {
  long status = 0;  // 0: no answer
  std::string body;
};

// fields: form fields; files: (field, path) uploaded as multipart when not empty.
inline HttpReply http_request(const std::string& url, const std::vector<std::string>& headers = {},
                              const std::vector<std::pair<std::string, std::string>>* fields = nullptr,
                              const std::vector<std::pair<std::string, std::filesystem::path>>& files = {}) {
  HttpReply reply;
  CURL* curl = curl_easy_init();
  if (!curl) return reply;
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_mime* mime = nullptr;
  std::string form;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* u) {
    static_cast<std::string*>(u)->append(p, s * n);
    return s * n;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (!files.empty()) {
    mime = curl_mime_init(curl);
    if (fields) {
      for (const auto& [k, v] : *fields) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, k.c_str());
        curl_mime_data(part, v.c_str(), CURL_ZERO_TERMINATED);
      }
    }
    for (const auto& [k, path] : files) {
      curl_mimepart* part = curl_mime_addpart(mime);
      curl_mime_name(part, k.c_str());
      curl_mime_filedata(part, path.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  } else if (fields) {
    for (const auto& [k, v] : *fields) {
      char* enc = curl_easy_escape(curl, v.c_str(), static_cast<int>(v.size()));
      if (!form.empty()) form += '&';
      form += k + "=" + enc;
      curl_free(enc);
    }
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  }
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (mime) curl_mime_free(mime);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return reply;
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
bool eventually(F check, std::chrono::milliseconds limit, std::chrono::milliseconds step = std::chrono::milliseconds(100)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(step);
  }
}

}  // namespace kivo::test
