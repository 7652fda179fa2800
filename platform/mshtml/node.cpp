/*
 * Implements the node tree's links, external reference counts and source-order walks. Each parent
 * keeps its children in a doubly linked sibling list with first and last pointers. InsertBefore
 * and Remove tell the document about the position before the links change and about the edit
 * afterwards. A node's first external reference pins its document. A detached node with no
 * references is freed by DestroyDetached, which walks its subtree and spares referenced
 * descendants.
 */
#include "platform/mshtml/node.h"

#include <vector>

#include "platform/mshtml/document.h"
#include "platform/mshtml/element.h"

namespace snapvue::html {

Element* Node::AsElement() {
    return IsElement() ? static_cast<Element*>(this) : nullptr;
}

const Element* Node::AsElement() const {
    return IsElement() ? static_cast<const Element*>(this) : nullptr;
}

Element* Node::ParentElement() const {
    return m_parent != nullptr ? m_parent->AsElement() : nullptr;
}

bool Node::Contains(const Node* other) const {
    for (const Node* node = other; node != nullptr; node = node->m_parent) {
        if (node == this) return true;
    }
    return false;
}

bool Node::IsInDocumentTree() const {
    const Node* node = this;
    while (node->m_parent != nullptr) node = node->m_parent;
    return node->m_kind == NodeKind::Document;
}

void Node::SetData(std::wstring data) {
    m_data = std::move(data);
    m_document->Touch();
}

ULONG Node::AddNodeRef() {
    // Only the 0-to-1 step takes a document reference, and a document node takes none, since it
    // counts its own references in m_refs.
    if (m_refs++ == 0 && m_kind != NodeKind::Document) m_document->AddRef();
    return m_refs;
}

ULONG Node::ReleaseNodeRef() {
    ULONG remaining = --m_refs;
    if (remaining != 0) return remaining;
    if (m_kind == NodeKind::Document) {
        delete this;
        return 0;
    }
    // The document pointer is read first because DestroyDetached deletes this node before the
    // document reference from AddNodeRef is dropped. A node still in a tree stays alive, owned by
    // its parent.
    Document* document = m_document;
    if (m_parent == nullptr) DestroyDetached(this);
    document->Release();
    return 0;
}

// Precondition: the node has a parent. When the node is at either end of the list, the parent's
// first or last pointer is patched instead of a sibling's.
void Node::Unlink() {
    if (m_prev != nullptr) {
        m_prev->m_next = m_next;
    } else {
        m_parent->m_firstChild = m_next;
    }
    if (m_next != nullptr) {
        m_next->m_prev = m_prev;
    } else {
        m_parent->m_lastChild = m_prev;
    }
    m_prev = m_next = nullptr;
    m_parent = nullptr;
}

void Node::InsertBefore(Node* child, Node* reference) {
    // A reference that is not a child of this node counts as null, so the child is appended.
    if (reference != nullptr && reference->m_parent != this) reference = nullptr;
    m_document->InvalidateOrderAt(this, reference);
    child->m_parent = this;
    child->m_next = reference;
    child->m_prev = reference != nullptr ? reference->m_prev : m_lastChild;
    if (child->m_prev != nullptr) {
        child->m_prev->m_next = child;
    } else {
        m_firstChild = child;
    }
    if (reference != nullptr) {
        reference->m_prev = child;
    } else {
        m_lastChild = child;
    }
    m_document->NotifyTreeChanged(this);
}

void Node::Remove() {
    Node* parent = m_parent;
    if (parent == nullptr) return;
    m_document->InvalidateOrderAt(parent, this);
    Unlink();
    m_document->NotifyTreeChanged(parent);
    // The node is already unlinked here, so one with references survives as the root of its own
    // detached tree.
    if (m_refs == 0) DestroyDetached(this);
}

// Follows the last element child down each level, skipping non-element children. For a DIV whose
// last element child is a P ending in a SPAN, the result is the SPAN.
Element* Node::LastElementInSubtree() {
    Element* last = AsElement();
    Node* current = this;
    for (;;) {
        Node* child = current->m_lastChild;
        while (child != nullptr && !child->IsElement()) child = child->m_prev;
        if (child == nullptr) return last;
        current = child;
        last = child->AsElement();
    }
}

Element* Node::PrecedingElement(Node* parent, Node* before) {
    Node* sibling = before != nullptr ? before->m_prev : parent->m_lastChild;
    for (; sibling != nullptr; sibling = sibling->m_prev) {
        if (Element* last = sibling->LastElementInSubtree()) return last;
    }
    // Non-element nodes have no children, so above the position only ancestors remain.
    for (Node* ancestor = parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
        if (ancestor->IsElement()) return ancestor->AsElement();
        for (Node* s = ancestor->m_prev; s != nullptr; s = s->m_prev) {
            if (Element* last = s->LastElementInSubtree()) return last;
        }
    }
    return nullptr;
}

Element* Node::NextElementInTree() const {
    const Node* node = this;
    for (;;) {
        if (node->m_firstChild != nullptr) {
            node = node->m_firstChild;
        } else {
            while (node != nullptr && node->m_next == nullptr) node = node->m_parent;
            if (node == nullptr) return nullptr;
            node = node->m_next;
        }
        if (node->IsElement()) return const_cast<Node*>(node)->AsElement();
    }
}

void Node::DestroyDetached(Node* root) {
    // An explicit stack replaces recursion, so deep trees cost heap rather than call stack.
    // Referenced children are unlinked but not queued.
    std::vector<Node*> pending{root};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        while (Node* child = node->m_firstChild) {
            child->Unlink();
            if (child->m_refs == 0) pending.push_back(child);
        }
        node->m_document->NotifyNodeDestroyed(node);
        delete node;
    }
}

CharacterNode* CharacterNode::Create(Document* document, NodeKind kind, std::wstring data) {
    auto* node = new CharacterNode(document, kind);
    // SetData also touches the document.
    node->SetData(std::move(data));
    return node;
}

}  // namespace snapvue::html
