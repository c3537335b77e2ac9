// Print servers for the CUPS tests: one that takes connections and never answers, a port where
// none listens, and a small IPP server that makes jobs but never takes their documents, and
// records what it is asked. Test code only.
#pragma once

#include <cups/cups.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm::linux_platform::cups_test {

// Points libcups at another server for the test's duration: new threads read CUPS_SERVER, and
// this thread's cached server is forgotten.
class ServerOverride {
 public:
  explicit ServerOverride(const std::string& server) {
    if (const char* old = std::getenv("CUPS_SERVER")) old_ = old;
    setenv("CUPS_SERVER", server.c_str(), 1);
    cupsSetServer(nullptr);
  }
  ~ServerOverride() {
    if (old_) {
      setenv("CUPS_SERVER", old_->c_str(), 1);
    } else {
      unsetenv("CUPS_SERVER");
    }
    cupsSetServer(nullptr);
  }
  ServerOverride(const ServerOverride&) = delete;
  ServerOverride& operator=(const ServerOverride&) = delete;

 private:
  std::optional<std::string> old_;
};

// A listening socket on the loopback address that takes connections (the kernel does) and
// never answers.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 8);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    name_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~SilentServer() { Close(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  const std::string& Name() const { return name_; }
  int Listener() const { return listener_; }
  void Close() {
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
  }

 private:
  int listener_ = -1;
  std::string name_;
};

// A loopback port where no server listens: connections to it are refused.
inline std::string DownServer() {
  SilentServer gone;
  return gone.Name();
}

// An IPP server with one queue, "Office": it answers questions about it, makes job 7 when
// asked, and never answers a document sent for a job (as a server that hangs in the middle
// of a job). Each connection is served on a thread of its own.
class HangingIppServer {
 public:
  static constexpr int kJobId = 7;

  HangingIppServer() {
    accepter_ = std::thread([this] { Accept(); });
  }
  ~HangingIppServer() {
    stopping_ = true;
    shutdown(socket_.Listener(), SHUT_RDWR);
    accepter_.join();
    for (std::thread& connection : connections_)
      connection.join();
  }
  HangingIppServer(const HangingIppServer&) = delete;
  HangingIppServer& operator=(const HangingIppServer&) = delete;

  const std::string& Name() const { return socket_.Name(); }
  // The operations asked for, in order, and the jobs cancelled.
  std::vector<int> Operations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return operations_;
  }
  std::vector<int> Cancelled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cancelled_;
  }

 private:
  struct Buffer {
    std::string bytes;
    std::size_t at = 0;
  };
  static ssize_t ReadBuffer(void* context, ipp_uchar_t* out, size_t bytes) {
    auto* buffer = static_cast<Buffer*>(context);
    const std::size_t n = std::min(bytes, buffer->bytes.size() - buffer->at);
    std::memcpy(out, buffer->bytes.data() + buffer->at, n);
    buffer->at += n;
    return static_cast<ssize_t>(n);
  }
  static ssize_t WriteBuffer(void* context, ipp_uchar_t* in, size_t bytes) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(in), bytes);
    return static_cast<ssize_t>(bytes);
  }

  // Reads until `text` holds `count` bytes; false when the connection ends or the server stops.
  bool ReadUntil(int fd, std::string& text, std::size_t count) {
    char chunk[4096];
    while (text.size() < count) {
      pollfd wait{fd, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) {
        if (stopping_) return false;
        continue;
      }
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got <= 0) return false;
      text.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }

  void Accept() {
    for (;;) {
      const int fd = accept4(socket_.Listener(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      connections_.emplace_back([this, fd] {
        Serve(fd);
        close(fd);
      });
    }
  }

  // One HTTP request after another: the headers, a body of Content-Length bytes, an IPP
  // answer. A request with another kind of body (a document, sent in chunks) is never read.
  void Serve(int fd) {
    std::string text;
    for (;;) {
      std::size_t end;
      while ((end = text.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadUntil(fd, text, text.size() + 1)) return;
      }
      const std::string headers = text.substr(0, end);
      text.erase(0, end + 4);
      const std::size_t length_at = headers.find("Content-Length: ");
      if (length_at == std::string::npos) {
        // The document: never taken, never answered.
        while (!stopping_)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
      }
      const std::size_t length = std::stoul(headers.substr(length_at + 16));
      if (!ReadUntil(fd, text, length)) return;
      Buffer body{text.substr(0, length)};
      text.erase(0, length);
      ipp_t* request = ippNew();
      ippReadIO(&body, ReadBuffer, 1, nullptr, request);
      const std::string answer = Answer(request);
      ippDelete(request);
      if (answer.empty()) {
        while (!stopping_)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return;
      }
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n"
          "Content-Length: " +
          std::to_string(answer.size()) + "\r\n\r\n" + answer;
      if (write(fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) return;
    }
  }

  // The IPP answer's bytes; empty for a request never answered.
  std::string Answer(ipp_t* request) {
    const int operation = ippGetOperation(request);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      operations_.push_back(operation);
      if (operation == IPP_OP_CANCEL_JOB) {
        ipp_attribute_t* id = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
        ipp_attribute_t* uri = ippFindAttribute(request, "job-uri", IPP_TAG_URI);
        if (id != nullptr) {
          cancelled_.push_back(ippGetInteger(id, 0));
        } else if (uri != nullptr) {
          const std::string text = ippGetString(uri, 0, nullptr);
          cancelled_.push_back(std::stoi(text.substr(text.rfind('/') + 1)));
        }
      }
    }
    if (operation == IPP_OP_SEND_DOCUMENT) return {};
    ipp_t* response = ippNewResponse(request);
    const std::string uri = "ipp://" + Name() + "/printers/Office";
    if (operation == IPP_OP_CREATE_JOB) {
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", kJobId);
      ippAddString(response, IPP_TAG_JOB, IPP_TAG_URI, "job-uri", nullptr,
                   ("ipp://" + Name() + "/jobs/" + std::to_string(kJobId)).c_str());
      ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_ENUM, "job-state", IPP_JSTATE_HELD);
    } else if (operation != IPP_OP_CANCEL_JOB) {
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Office");
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                   uri.c_str());
      ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr,
                   "file:///dev/null");
      ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
      ippAddBoolean(response, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
      ippAddInteger(response, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-type", CUPS_PRINTER_LOCAL);
    }
    std::string bytes;
    ippSetState(response, IPP_STATE_IDLE);
    ippWriteIO(&bytes, WriteBuffer, 1, nullptr, response);
    ippDelete(response);
    return bytes;
  }

  SilentServer socket_;
  std::atomic<bool> stopping_{false};
  std::thread accepter_;
  std::vector<std::thread> connections_;  // only the accepting thread adds to it
  std::mutex mutex_;
  std::vector<int> operations_;
  std::vector<int> cancelled_;
};

}  // namespace qm::linux_platform::cups_test
