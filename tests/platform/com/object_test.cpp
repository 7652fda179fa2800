/*
 * Tests ComBase and ComPtr using Dog, an object that lists IDog and IPet and whose destructor sets
 * a flag owned by the test, so each test can see exactly when the last reference is released.
 * Queries are expected to reach interfaces through the parent named in each interface ID
 * declaration, such as IAnimal through IDog, and to refuse interfaces the object does not list.
 * Reference counts are followed through AddRef, Release, copies, moves and Attach/Detach, together
 * with the global module lock count.
 */
#include "platform/com/object.h"

#include <gtest/gtest.h>

namespace {

struct IAnimal : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Name(const wchar_t** name) = 0;
};
SNAPVUE_INTERFACE_ID(IAnimal, IUnknown, {0x1A000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}})

struct IDog : IAnimal {
    virtual HRESULT STDMETHODCALLTYPE Bark() = 0;
};
SNAPVUE_INTERFACE_ID(IDog, IAnimal, {0x1A000002, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}})

struct IPet : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Owner(const wchar_t** owner) = 0;
};
SNAPVUE_INTERFACE_ID(IPet, IUnknown, {0x1A000003, 0, 0, {0, 0, 0, 0, 0, 0, 0, 3}})

struct IUnrelated : IUnknown {};
SNAPVUE_INTERFACE_ID(IUnrelated, IUnknown, {0x1A000004, 0, 0, {0, 0, 0, 0, 0, 0, 0, 4}})

class Dog : public snapvue::ComBase<IDog, IPet> {
public:
    explicit Dog(bool* destroyed) : m_destroyed(destroyed) {}
    // The flag pointer must stay valid until destruction; each test keeps the flag in a local that
    // outlives all its pointers.
    ~Dog() override { *m_destroyed = true; }
    HRESULT STDMETHODCALLTYPE Name(const wchar_t** name) override {
        *name = L"Rex";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Bark() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Owner(const wchar_t** owner) override {
        *owner = L"Ann";
        return S_OK;
    }

private:
    bool* m_destroyed;
};

using snapvue::ComPtr;

TEST(ComObject, QueryInterfaceFollowsBasesAndKeepsIdentity) {
    bool destroyed = false;
    ComPtr<Dog> dog = snapvue::MakeComObject<Dog>(&destroyed);
    ASSERT_TRUE(dog);

    ComPtr<IAnimal> animal;
    ComPtr<IPet> pet;
    ComPtr<IUnknown> fromAnimal, fromPet;
    ASSERT_EQ(dog.As(&animal), S_OK);
    ASSERT_EQ(dog.As(&pet), S_OK);
    // COM identity: asking for IUnknown from either interface must yield the same address.
    ASSERT_EQ(animal.As(&fromAnimal), S_OK);
    ASSERT_EQ(pet.As(&fromPet), S_OK);
    EXPECT_EQ(fromAnimal.Get(), fromPet.Get());
    EXPECT_TRUE(snapvue::IsSameObject(animal.Get(), pet.Get()));

    const wchar_t* text = nullptr;
    EXPECT_EQ(animal->Name(&text), S_OK);
    EXPECT_STREQ(text, L"Rex");
    EXPECT_EQ(pet->Owner(&text), S_OK);
    EXPECT_STREQ(text, L"Ann");

    ComPtr<IUnrelated> unrelated;
    EXPECT_EQ(dog.As(&unrelated), E_NOINTERFACE);
    EXPECT_FALSE(unrelated);
    EXPECT_EQ(dog->QueryInterface(IID_IDog, nullptr), E_POINTER);
}

TEST(ComObject, ReferenceCountsDestroyAtZeroAndLockTheModule) {
    bool destroyed = false;
    LONG locksBefore = snapvue::ModuleLockCount().load();
    IDog* raw = nullptr;
    // The raw pointer starts with one reference, so the counts run 1, 2, 1, 0, and the module lock
    // lasts exactly as long as the object does.
    ASSERT_EQ((snapvue::CreateComObject<Dog, IDog>(&raw, &destroyed)), S_OK);
    EXPECT_EQ(snapvue::ModuleLockCount().load(), locksBefore + 1);
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(snapvue::ModuleLockCount().load(), locksBefore);
}

TEST(ComPtr, CopyMoveAttachDetachBalanceReferences) {
    bool destroyed = false;
    {
        ComPtr<Dog> first = snapvue::MakeComObject<Dog>(&destroyed);
        ComPtr<Dog> copy = first;
        ComPtr<Dog> moved = std::move(first);
        EXPECT_FALSE(first);
        Dog* detached = copy.Detach();
        EXPECT_FALSE(copy);
        ComPtr<Dog> attached;
        // Attach must take over the reference that Detach gave up, without adding another; an
        // extra or a missing count would keep destroyed false or free the object early.
        attached.Attach(detached);
        IDog* out = nullptr;
        EXPECT_EQ(ComPtr<IDog>(attached.Get()).CopyTo(&out), S_OK);
        out->Release();
    }
    EXPECT_TRUE(destroyed);
}

}  // namespace
