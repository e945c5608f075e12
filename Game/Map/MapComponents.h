// Start-up registration of the map's component types with the template registry, so maps and
// their tools are plain data.
#pragma once

namespace Mirth::Game {

// Registers CheckPoint, CountBulletinBoard, LaneEdgePoint, StopArea, StopTutorialEvent, MapDataProvidor,
// MapObjectViewManager, MapScript and MapPanelScript under "Mirth.Game.<Name>". Safe to call
// more than once.
void RegisterMapComponents();

}  // namespace Mirth::Game
