// What the shop needs of the rewarded advertisement: whether one is ready, and showing it.
#pragma once
#include <functional>

namespace Mirth::Skin {

class IRewardedVideo {
public:
    virtual ~IRewardedVideo() = default;
    virtual bool IsRewardVideoValid() const = 0;
    // onCompleted only when the video was watched to its reward; error otherwise.
    virtual void ShowRewardVideo(std::function<void()> onCompleted, std::function<void()> error) = 0;
};

}  // namespace Mirth::Skin
