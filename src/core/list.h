// Molvex: netmail tracker and router for FidoNet-technology networks.
// List: the doubly linked list that holds every collection of the system
// (addresses, blocks, mask groups, kludges, passwords). A node may own its
// item; clearing the list destroys owned items once, in list order.
#ifndef MOLVEX_CORE_LIST_H_
#define MOLVEX_CORE_LIST_H_

#include <utility>

struct ListNodeBase {
  ListNodeBase* previous = nullptr;
  ListNodeBase* next = nullptr;
  virtual ~ListNodeBase() = default;
};

template <class T>
struct ListNode : ListNodeBase {
  explicit ListNode(T* it, bool owns = true) : ownsItem(owns), item(it) {}
  ~ListNode() override {
    if (ownsItem && item) delete item;  // virtual where T is polymorphic
  }
  ListNode(const ListNode&) = delete;
  ListNode& operator=(const ListNode&) = delete;

  ListNode* Next() const { return static_cast<ListNode*>(next); }
  ListNode* Previous() const { return static_cast<ListNode*>(previous); }

  bool ownsItem;
  T* item;
};

/// Follows `next` (count > 0) or `previous` (count < 0) up to |count| times;
/// stops early on null. Returns the node reached and the signed steps taken
/// (the step onto null included).
std::pair<ListNodeBase*, int> Step(ListNodeBase* node, int count);

template <class T>
class List {
 public:
  using Node = ListNode<T>;

  List() = default;
  ~List() { Clear(); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  void Append(Node* node) {
    node->next = nullptr;
    node->previous = last;
    if (last)
      last->next = node;
    else
      first = node;
    last = node;
  }
  /// Appends a new node owning (or not) the item; returns the item.
  T* Append(T* item, bool owns = true) {
    Append(new Node(item, owns));
    return item;
  }
  /// Takes the node out without destroying it; its own links stay.
  void Unlink(Node* node) {
    if (node->previous)
      node->previous->next = node->next;
    else
      first = static_cast<Node*>(node->next);
    if (node->next)
      node->next->previous = node->previous;
    else
      last = static_cast<Node*>(node->previous);
  }
  void Clear() {
    while (first) {
      Node* n = first;
      Unlink(n);
      delete n;
    }
  }
  bool Empty() const { return first == nullptr; }
  int Count() const {
    int n = 0;
    for (Node* p = first; p; p = p->Next()) ++n;
    return n;
  }

  class Iterator {
   public:
    explicit Iterator(Node* n) : n_(n) {}
    T* operator*() const { return n_->item; }
    Iterator& operator++() {
      n_ = n_->Next();
      return *this;
    }
    bool operator!=(const Iterator& o) const { return n_ != o.n_; }

   private:
    Node* n_;
  };
  Iterator begin() const { return Iterator(first); }
  Iterator end() const { return Iterator(nullptr); }

  Node* first = nullptr;
  Node* last = nullptr;
};

#endif  // MOLVEX_CORE_LIST_H_
