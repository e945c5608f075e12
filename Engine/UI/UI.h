// Engine/UI: screen-space canvases with rect layout, images, texts, buttons, sliders, scroll
// views and canvas groups; the per-frame event pass (hit tests work headless, so tests press
// buttons by object path); drawing through Render2D after the 3D scene.
#pragma once
#include "Engine/UI/Button.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Font.h"
#include "Engine/UI/Graphic.h"
#include "Engine/UI/RectTransform.h"
#include "Engine/UI/ScrollView.h"
#include "Engine/UI/Slider.h"
#include "Engine/UI/Text.h"
#include "Engine/UI/UIRenderer.h"
#include "Engine/UI/UITemplates.h"
#include "Engine/UI/WorldLabel.h"
