#pragma once
// A doubly linked list threaded through its nodes' own `next` and `prev`, kept by a head and a tail:
// the texture buckets of the building and overlay layers chain their shown nodes this way.

template <typename Node>
void chainPushFront(Node*& head, Node*& tail, Node* node) {
    node->prev = nullptr;
    node->next = head;
    if (head)
        head->prev = node;
    else
        tail = node;
    head = node;
}

// A node is listed when its neighbours (or the list's ends) point back at it; one that is not (never
// linked, or linked while its bucket did not exist) leaves the list as it was. Either way the node
// ends with no neighbours.
template <typename Node>
void chainUnlink(Node*& head, Node*& tail, Node* node) {
    const bool listed = head && (node->prev ? node->prev->next == node : head == node) &&
                        (node->next ? node->next->prev == node : tail == node);
    if (listed) {
        if (node->prev)
            node->prev->next = node->next;
        else
            head = node->next;
        if (node->next)
            node->next->prev = node->prev;
        else
            tail = node->prev;
    }
    node->next = node->prev = nullptr;
}
