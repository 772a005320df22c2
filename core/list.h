// The counted pointer list that the model is built of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

constexpr std::uint16_t kPtrListMax = 65535;

// Counted list of pointers; owns its array, not its items (unless the owner says so).
struct PtrList {
    std::uint16_t count;
    void **items;
};

template <class T>
inline T *ptrListAt(const PtrList *list, std::size_t i) {
    return static_cast<T *>(list->items[i]);
}

inline PtrList *ptrListNew() { return new (std::nothrow) PtrList{}; }

inline void ptrListFree(PtrList *list) {
    if (!list) return;
    std::free(list->items);
    delete list;
}

inline unsigned ptrListAppend(PtrList *list, void *item) {
    if (!list || !item || list->count >= kPtrListMax) return 0;
    // Grows by one slot: lists are built once at load time and stay small.
    void **grown = static_cast<void **>(std::malloc(sizeof(void *) * (list->count + 1u)));
    if (!grown) return 0;
    if (list->count) std::memcpy(grown, list->items, sizeof(void *) * list->count);
    grown[list->count] = item;
    std::free(list->items);
    list->items = grown;
    return ++list->count;
}

// Works on lists of items with an `id` (charsets, code sets): the first item
// whose id equals id. Names are never compared, so equal ids are the same item.
template <class T>
T *findById(const PtrList *list, std::int32_t id) {
    if (!list) return nullptr;
    for (std::size_t i = 0; i < list->count; ++i) {
        T *item = ptrListAt<T>(list, i);
        if (item && item->id == id) return item;
    }
    return nullptr;
}
