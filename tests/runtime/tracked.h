// A test object that records its own destruction, for checking when flushes
// destroy what.
#pragma once

#include <string>
#include <vector>

#include "runtime/object.h"

class Tracked : public Object {
public:
    static const ObjectClass klass;
    const ObjectClass& object_class() const override { return klass; }

    Tracked(std::vector<std::string>& destroyed, std::string name)
        : destroyed_(destroyed), name_(std::move(name)) {}
    ~Tracked() override { destroyed_.push_back(name_); }

    Ref<Object> field;  // a counted reference this object releases when destroyed

private:
    std::vector<std::string>& destroyed_;
    std::string name_;
};

inline const ObjectClass Tracked::klass{"Tracked", &Object::klass};
