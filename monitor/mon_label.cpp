// mon_label.cpp - the label tables: per memory space a list of every label,
// newest first, and buckets by address for the disassembler's lookups.

#include "monitor/mon_label.h"

#include <cstdio>
#include <cstring>

#include "core/heap_string.h"

namespace {

constexpr int BUCKETS = 255;

struct mon_label {
    uint16_t address;
    char *name; // shared by the all-list node and the bucket node
    mon_label *next;
};

struct mon_labels {
    mon_label *all;
    mon_label *buckets[BUCKETS];
};

mon_labels mon_label_tables[MON_MEMSPACE_COUNT];

int mon_label_space(int memspace)
{
    if (memspace == MON_MEMSPACE_DEFAULT)
        memspace = mon_default_memspace;
    return memspace >= MON_MEMSPACE_COMPUTER && memspace <= MON_MEMSPACE_DRIVE9 ? memspace : -1;
}

mon_label *mon_label_node(uint16_t address, char *name, mon_label *next)
{
    mon_label *node = static_cast<mon_label *>(heap_alloc(sizeof(mon_label)));
    node->address = address;
    node->name = name;
    node->next = next;
    return node;
}

bool mon_label_is_pc(const char *name)
{
    return strcmp(name, ".PC") == 0;
}

} // namespace

void mon_label_add(mon_space_addr address, const char *name)
{
    if (mon_label_is_pc(name)) {
        mon_printf("Error: .PC is a reserved label.\n");
        return;
    }
    mon_addr_default_space(&address);
    int space = mon_label_space(mon_addr_space(address));
    if (space < 0)
        return;
    uint16_t a = mon_addr_location(address);
    const char *existing = mon_label_at(space, a);
    int d = mon_label_value(space, name);
    if (existing != nullptr && d != a)
        mon_printf("Warning: label(s) for address $%04x already exist.\n", a);
    if (d >= 0 && d != a)
        mon_printf("Changing address of label %s from $%04x to $%04x\n", name, d, a);
    mon_labels &t = mon_label_tables[space];
    char *copy = string_dup(name);
    t.all = mon_label_node(a, copy, t.all);
    t.buckets[a % BUCKETS] = mon_label_node(a, copy, t.buckets[a % BUCKETS]);
}

// Unlinks the first node that matches; returns it.
static mon_label *mon_label_unlink(mon_label **list, const char *name, int address)
{
    for (mon_label **p = list; *p != nullptr; p = &(*p)->next) {
        if (strcmp((*p)->name, name) == 0 && (address < 0 || (*p)->address == address)) {
            mon_label *node = *p;
            *p = node->next;
            return node;
        }
    }
    return nullptr;
}

void mon_label_remove(int memspace, const char *name)
{
    int space = mon_label_space(memspace);
    int address = space < 0 ? -1 : mon_label_value(space, name);
    if (address < 0) {
        mon_printf("Symbol %s not found.\n", name);
        return;
    }
    if (mon_label_is_pc(name))
        return;
    mon_labels &t = mon_label_tables[space];
    mon_label *node = mon_label_unlink(&t.all, name, -1);
    if (node == nullptr)
        return;
    mon_label *bucket = mon_label_unlink(&t.buckets[node->address % BUCKETS], name, node->address);
    // Both nodes share the name: it is freed once.
    heap_free(node->name);
    heap_free(node);
    heap_free(bucket);
}

const char *mon_label_at(int memspace, uint16_t address)
{
    int space = mon_label_space(memspace);
    if (space < 0)
        return nullptr;
    for (mon_label *l = mon_label_tables[space].buckets[address % BUCKETS]; l != nullptr; l = l->next)
        if (l->address == address)
            return l->name;
    return nullptr;
}

int mon_label_value(int memspace, const char *name)
{
    int space = mon_label_space(memspace);
    if (space < 0)
        return -1;
    if (mon_label_is_pc(name)) {
        const mon_cpu_kind *kind = mon_current_cpu_kind();
        return kind != nullptr && kind->register_get != nullptr
                   ? static_cast<int>(kind->register_get(space, MON_REG_PC))
                   : -1;
    }
    for (mon_label *l = mon_label_tables[space].all; l != nullptr; l = l->next)
        if (strcmp(l->name, name) == 0)
            return l->address;
    return -1;
}

void mon_labels_show(int memspace)
{
    int space = mon_label_space(memspace);
    if (space < 0)
        return;
    for (mon_label *l = mon_label_tables[space].all; l != nullptr && !mon_break_flag; l = l->next)
        mon_printf("$%04x %s\n", l->address, l->name);
}

// The address is written with its '$', so that the file loads back at the
// same addresses whatever the radix is when it is played back; the labels
// go oldest first, so that playing the file back adds them in the order
// they had and the newest of a name or an address stays the newest.
static int mon_labels_write(FILE *f, int space, const mon_label *l)
{
    if (l == nullptr)
        return 0;
    int failed = mon_labels_write(f, space, l->next);
    if (fprintf(f, "al %s:$%04x %s\n", mon_memspace_prefix(space), l->address, l->name) < 0)
        failed = 1;
    return failed;
}

void mon_labels_save(int memspace, const char *file_name)
{
    int space = mon_label_space(memspace);
    FILE *f = space < 0 ? nullptr : fopen(file_name, "w");
    if (f == nullptr) {
        mon_printf("Saving for `%s' failed.\n", file_name);
        return;
    }
    mon_printf("Saving symbol table to `%s'...\n", file_name);
    int failed = mon_labels_write(f, space, mon_label_tables[space].all);
    if (fclose(f) != 0 || failed)
        mon_printf("Saving for `%s' failed.\n", file_name);
}

void mon_labels_clear(void)
{
    for (mon_labels &t : mon_label_tables) {
        for (mon_label *l = t.all; l != nullptr;) {
            mon_label *next = l->next;
            heap_free(l->name);
            heap_free(l);
            l = next;
        }
        for (mon_label *&bucket : t.buckets) {
            for (mon_label *l = bucket; l != nullptr;) {
                mon_label *next = l->next;
                heap_free(l);
                l = next;
            }
            bucket = nullptr;
        }
        t.all = nullptr;
    }
}
