/*
 * Sets up the state a ray or volume walk carries and collects what a pick finds. begin resets that
 * state, so it comes before each walk. addHit draws records from the pool and clearHits hands them
 * back, so hit pointers last only until the next begin or clearHits.
 */
#include "vantrel/render/vpick.h"

namespace Vantrel {

GProbe::GProbe() {
    flags_ = PICK_GEODES | 0x08;
}

void GProbe::begin(const Ray& ray) {
    ray_ = ray;
    hitGeode_ = nullptr;
    hitGeometry_ = nullptr;
    hit_ = false;
    hitMatrix_.setIdentity();
    currentMatrix_.setIdentity();
    path_.clear();
}

GPick::GPick(std::vector<GPickHit*>* hitPool) : hitPool_(hitPool) {}

GPick::~GPick() {
    clearHits();
}

void GPick::begin(const Matrix4& viewMatrix, const GFrustum& frustum) {
    cameraFrustum_ = frustum;
    Matrix4 toWorld;
    Matrix4::invertRigid(toWorld, viewMatrix);
    pickFrustum_.transform(frustum, toWorld);
    currentMatrix_.setIdentity();
    clearHits();
}

void GPick::clearHits() {
    path_.clear();
    while (!hits_.empty()) {
        GPickHit* hit = hits_.back();
        hits_.pop_back();
        if (hitPool_) {
            // addHit writes only the fields its flags select, so values left here would show up in
            // a later hit.
            hit->reset();
            hitPool_->push_back(hit);
        } else {
            delete hit;
        }
    }
}

void GPick::addHit(GGeode* geode, GGeometry* drawable) {
    GPickHit* hit = nullptr;
    if (hitPool_ && !hitPool_->empty()) {
        hit = hitPool_->back();
        hitPool_->pop_back();
    }
    if (!hit) hit = new GPickHit;
    // With the constructor's flags only this field is set; drawable stays null.
    if (flags_ & PICK_GEODES) hit->geode = geode;
    if (flags_ & PICK_GEOMETRIES) hit->drawable = drawable;
    if (flags_ & PROBE_RECORD_PATH) hit->path = path_;
    if (flags_ & PROBE_HIT_MATRIX) hit->matrix = currentMatrix_;
    hits_.push_back(hit);
}

}  // namespace Vantrel
