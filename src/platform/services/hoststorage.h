// Inside the platform layer: the storage behind the host entry that
// gethostbyname gives a thread, on either system.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/services/winsock.h"

namespace win {

// Valid until the same thread fills it again; no other thread's call
// touches it (each thread has its own).
struct HostStorage {
    std::string name;
    std::vector<DWORD> addresses;
    std::vector<char*> pointers;
    hostent entry;

    hostent* Fill(std::string n, std::vector<DWORD> addrs) {
        name = std::move(n);
        addresses = std::move(addrs);
        pointers.clear();
        for (auto& a : addresses) pointers.push_back(reinterpret_cast<char*>(&a));
        pointers.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_addr_list = pointers.data();
        return &entry;
    }
};

}  // namespace win
