// The mutable tree under the object model. Every node belongs to one document for its whole
// life. A parent owns its children; interface references held outside the tree are counted per
// node, and a node with such references keeps its document alive. A node is destroyed when it
// is neither in a tree (no parent) nor referenced; its unreferenced descendants go with it,
// referenced ones live on as roots of their own detached trees.
//
// The tree is used on one thread (the document's); nothing here is locked.
#pragma once

#include <memory>
#include <string>

#include "platform/base/wintypes.h"

namespace snapvue::html {

class Document;
class Element;

enum class NodeKind : BYTE { Document, Element, Text, Comment, Doctype };

// State that other layers attach to a node (a layout box, a document's window); it lives and
// dies with the node.
class NodeExtension {
public:
    virtual ~NodeExtension() = default;
};

class Node {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    NodeKind Kind() const { return m_kind; }
    bool IsElement() const { return m_kind == NodeKind::Element; }
    Element* AsElement();
    const Element* AsElement() const;
    Document* OwnerDocument() const { return m_document; }

    Node* Parent() const { return m_parent; }
    Node* FirstChild() const { return m_firstChild; }
    Node* LastChild() const { return m_lastChild; }
    Node* PreviousSibling() const { return m_prev; }
    Node* NextSibling() const { return m_next; }

    // The parent when it is an element; null at the top of the tree.
    Element* ParentElement() const;
    // True when other is this node or below it.
    bool Contains(const Node* other) const;
    // True when the node hangs below its document (not in a detached tree).
    bool IsInDocumentTree() const;

    // Text of a text or comment node; the name of a doctype. Empty for other kinds.
    const std::wstring& Data() const { return m_data; }
    void SetData(std::wstring data);

    // The attached extension, or null. Setting one replaces (and destroys) the previous one.
    NodeExtension* Extension() const { return m_extension.get(); }
    void SetExtension(std::unique_ptr<NodeExtension> extension) {
        m_extension = std::move(extension);
    }

    // Interface references held outside the tree.
    ULONG AddNodeRef();
    ULONG ReleaseNodeRef();

    // Tree edits; child must be a detached node of the same document that does not contain
    // this node (the callers check). reference null (or not a child) appends.
    void InsertBefore(Node* child, Node* reference);
    void AppendChild(Node* child) { InsertBefore(child, nullptr); }
    // Takes the node out of its parent (nothing for a detached node); destroys it when it is
    // not referenced. The caller must not touch an unreferenced node afterwards.
    void Remove();

    // The last element of this subtree in source order (this node when it is the only one);
    // null when the subtree holds no element.
    Element* LastElementInSubtree();
    // The element that precedes the position (parent, before) in source order: before null
    // means the end of parent's children.
    static Element* PrecedingElement(Node* parent, Node* before);
    // The next element after this node in source order within its tree; null at the end.
    Element* NextElementInTree() const;

    // Destroys a detached, unreferenced node and every unreferenced node below it.
    static void DestroyDetached(Node* root);

protected:
    Node(NodeKind kind, Document* document) : m_kind(kind), m_document(document) {}
    virtual ~Node() = default;

    // Document objects count their own references in here.
    ULONG m_refs = 0;

private:
    void Unlink();

    NodeKind m_kind;
    Document* m_document;
    Node* m_parent = nullptr;
    Node* m_firstChild = nullptr;
    Node* m_lastChild = nullptr;
    Node* m_prev = nullptr;
    Node* m_next = nullptr;
    std::wstring m_data;
    std::unique_ptr<NodeExtension> m_extension;

    friend class Document;
};

// Text, comment and doctype nodes.
class CharacterNode final : public Node {
public:
    // A detached node of document; never fails (std::bad_alloc escapes to the caller's guard).
    static CharacterNode* Create(Document* document, NodeKind kind, std::wstring data);

private:
    CharacterNode(Document* document, NodeKind kind) : Node(kind, document) {}
};

}  // namespace snapvue::html
