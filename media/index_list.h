// A doubly linked circular list kept in one array and addressed by node
// index, so indices stay valid while the array grows. Node 0 is the
// sentinel: its next is the first node, its prev the last. Erased indices
// are reused, the most recently erased first, so steady use allocates
// nothing.
#pragma once

#include <cstdint>
#include <vector>

template <typename value_type>
class index_list {
public:
    struct node {
        uint32_t next;
        uint32_t prev;
        value_type value;
    };

    index_list() { clear(); }

    void clear()
    {
        std::vector<node>().swap(nodes);
        std::vector<uint32_t>().swap(free_indices);
        nodes.push_back(node{0, 0, value_type{}});
    }

    void insert_after(uint32_t where, const value_type& value)
    {
        uint32_t index;
        if (!free_indices.empty()) {
            index = free_indices.back();
            free_indices.pop_back();
            nodes[index].value = value;
        } else {
            index = static_cast<uint32_t>(nodes.size());
            nodes.push_back(node{0, 0, value});
        }
        link_after(index, where);
    }

    void move_after(uint32_t i, uint32_t j)
    {
        if (i == j)
            return;
        unlink(i);
        link_after(i, j);
    }

    void erase(uint32_t i)
    {
        free_indices.push_back(i);
        unlink(i);
    }

    uint32_t first() const { return nodes[0].next; }
    uint32_t last() const { return nodes[0].prev; }

    std::vector<node> nodes;
    std::vector<uint32_t> free_indices;

private:
    void unlink(uint32_t i)
    {
        node& n = nodes[i];
        nodes[n.prev].next = n.next;
        nodes[n.next].prev = n.prev;
    }

    void link_after(uint32_t i, uint32_t where)
    {
        const uint32_t after = nodes[where].next;
        nodes[i].prev = where;
        nodes[i].next = after;
        nodes[after].prev = i;
        nodes[where].next = i;
    }
};
