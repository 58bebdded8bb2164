object PunMarksForm: TPunMarksForm
  Left = 300
  Top = 200
  BorderStyle = bsDialog
  Caption = '標點符號表'
  ClientHeight = 440
  ClientWidth = 330
  Position = poScreenCenter
  KeyPreview = True
  OnKeyDown = FormKeyDown
  Font.Name = '細明體'
  Font.Height = -15
  Font.Charset = CHINESEBIG5_CHARSET
  object LabelA: TLabel
    Left = 10
    Top = 14
    Caption = 'A'
  end
  object MarkA: TButton
    Left = 32
    Top = 8
    Width = 70
    Height = 28
    Caption = '，'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelB: TLabel
    Left = 10
    Top = 46
    Caption = 'B'
  end
  object MarkB: TButton
    Left = 32
    Top = 40
    Width = 70
    Height = 28
    Caption = '。'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelC: TLabel
    Left = 10
    Top = 78
    Caption = 'C'
  end
  object MarkC: TButton
    Left = 32
    Top = 72
    Width = 70
    Height = 28
    Caption = '、'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelD: TLabel
    Left = 10
    Top = 110
    Caption = 'D'
  end
  object MarkD: TButton
    Left = 32
    Top = 104
    Width = 70
    Height = 28
    Caption = '；'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelE: TLabel
    Left = 10
    Top = 142
    Caption = 'E'
  end
  object MarkE: TButton
    Left = 32
    Top = 136
    Width = 70
    Height = 28
    Caption = '：'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelF: TLabel
    Left = 10
    Top = 174
    Caption = 'F'
  end
  object MarkF: TButton
    Left = 32
    Top = 168
    Width = 70
    Height = 28
    Caption = '！'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelG: TLabel
    Left = 10
    Top = 206
    Caption = 'G'
  end
  object MarkG: TButton
    Left = 32
    Top = 200
    Width = 70
    Height = 28
    Caption = '？'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelH: TLabel
    Left = 10
    Top = 238
    Caption = 'H'
  end
  object MarkH: TButton
    Left = 32
    Top = 232
    Width = 70
    Height = 28
    Caption = '「」'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelI: TLabel
    Left = 10
    Top = 270
    Caption = 'I'
  end
  object MarkI: TButton
    Left = 32
    Top = 264
    Width = 70
    Height = 28
    Caption = '『』'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelJ: TLabel
    Left = 10
    Top = 302
    Caption = 'J'
  end
  object MarkJ: TButton
    Left = 32
    Top = 296
    Width = 70
    Height = 28
    Caption = '（）'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelK: TLabel
    Left = 10
    Top = 334
    Caption = 'K'
  end
  object MarkK: TButton
    Left = 32
    Top = 328
    Width = 70
    Height = 28
    Caption = '【】'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelL: TLabel
    Left = 10
    Top = 366
    Caption = 'L'
  end
  object MarkL: TButton
    Left = 32
    Top = 360
    Width = 70
    Height = 28
    Caption = '＃'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelM: TLabel
    Left = 118
    Top = 14
    Caption = 'M'
  end
  object MarkM: TButton
    Left = 140
    Top = 8
    Width = 70
    Height = 28
    Caption = '﹪'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelN: TLabel
    Left = 118
    Top = 46
    Caption = 'N'
  end
  object MarkN: TButton
    Left = 140
    Top = 40
    Width = 70
    Height = 28
    Caption = '＆'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelO: TLabel
    Left = 118
    Top = 78
    Caption = 'O'
  end
  object MarkO: TButton
    Left = 140
    Top = 72
    Width = 70
    Height = 28
    Caption = '＊'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelP: TLabel
    Left = 118
    Top = 110
    Caption = 'P'
  end
  object MarkP: TButton
    Left = 140
    Top = 104
    Width = 70
    Height = 28
    Caption = '※'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelQ: TLabel
    Left = 118
    Top = 142
    Caption = 'Q'
  end
  object MarkQ: TButton
    Left = 140
    Top = 136
    Width = 70
    Height = 28
    Caption = '○'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelR: TLabel
    Left = 118
    Top = 174
    Caption = 'R'
  end
  object MarkR: TButton
    Left = 140
    Top = 168
    Width = 70
    Height = 28
    Caption = '◎'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelS: TLabel
    Left = 118
    Top = 206
    Caption = 'S'
  end
  object MarkS: TButton
    Left = 140
    Top = 200
    Width = 70
    Height = 28
    Caption = '□'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelT: TLabel
    Left = 118
    Top = 238
    Caption = 'T'
  end
  object MarkT: TButton
    Left = 140
    Top = 232
    Width = 70
    Height = 28
    Caption = '㊣'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelU: TLabel
    Left = 118
    Top = 270
    Caption = 'U'
  end
  object MarkU: TButton
    Left = 140
    Top = 264
    Width = 70
    Height = 28
    Caption = '＋'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelV: TLabel
    Left = 118
    Top = 302
    Caption = 'V'
  end
  object MarkV: TButton
    Left = 140
    Top = 296
    Width = 70
    Height = 28
    Caption = '－'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelW: TLabel
    Left = 118
    Top = 334
    Caption = 'W'
  end
  object MarkW: TButton
    Left = 140
    Top = 328
    Width = 70
    Height = 28
    Caption = '×'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelX: TLabel
    Left = 118
    Top = 366
    Caption = 'X'
  end
  object MarkX: TButton
    Left = 140
    Top = 360
    Width = 70
    Height = 28
    Caption = '÷'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelY: TLabel
    Left = 226
    Top = 14
    Caption = 'Y'
  end
  object MarkY: TButton
    Left = 248
    Top = 8
    Width = 70
    Height = 28
    Caption = '＜'
    TabStop = False
    OnClick = MarkClick
  end
  object LabelZ: TLabel
    Left = 226
    Top = 46
    Caption = 'Z'
  end
  object MarkZ: TButton
    Left = 248
    Top = 40
    Width = 70
    Height = 28
    Caption = '＞'
    TabStop = False
    OnClick = MarkClick
  end
  object Label0: TLabel
    Left = 226
    Top = 78
    Caption = '0'
  end
  object Mark0: TButton
    Left = 248
    Top = 72
    Width = 70
    Height = 28
    Caption = '＝'
    TabStop = False
    OnClick = MarkClick
  end
  object Label1: TLabel
    Left = 226
    Top = 110
    Caption = '1'
  end
  object Mark1: TButton
    Left = 248
    Top = 104
    Width = 70
    Height = 28
    Caption = '＄'
    TabStop = False
    OnClick = MarkClick
  end
  object Label2: TLabel
    Left = 226
    Top = 142
    Caption = '2'
  end
  object Mark2: TButton
    Left = 248
    Top = 136
    Width = 70
    Height = 28
    Caption = '￥'
    TabStop = False
    OnClick = MarkClick
  end
  object Label3: TLabel
    Left = 226
    Top = 174
    Caption = '3'
  end
  object Mark3: TButton
    Left = 248
    Top = 168
    Width = 70
    Height = 28
    Caption = '￡'
    TabStop = False
    OnClick = MarkClick
  end
  object Label4: TLabel
    Left = 226
    Top = 206
    Caption = '4'
  end
  object Mark4: TButton
    Left = 248
    Top = 200
    Width = 70
    Height = 28
    Caption = '℃'
    TabStop = False
    OnClick = MarkClick
  end
  object Label5: TLabel
    Left = 226
    Top = 238
    Caption = '5'
  end
  object Mark5: TButton
    Left = 248
    Top = 232
    Width = 70
    Height = 28
    Caption = '㎜'
    TabStop = False
    OnClick = MarkClick
  end
  object Label6: TLabel
    Left = 226
    Top = 270
    Caption = '6'
  end
  object Mark6: TButton
    Left = 248
    Top = 264
    Width = 70
    Height = 28
    Caption = '㎝'
    TabStop = False
    OnClick = MarkClick
  end
  object Label7: TLabel
    Left = 226
    Top = 302
    Caption = '7'
  end
  object Mark7: TButton
    Left = 248
    Top = 296
    Width = 70
    Height = 28
    Caption = '㎞'
    TabStop = False
    OnClick = MarkClick
  end
  object Label8: TLabel
    Left = 226
    Top = 334
    Caption = '8'
  end
  object Mark8: TButton
    Left = 248
    Top = 328
    Width = 70
    Height = 28
    Caption = '㎏'
    TabStop = False
    OnClick = MarkClick
  end
  object Label9: TLabel
    Left = 226
    Top = 366
    Caption = '9'
  end
  object Mark9: TButton
    Left = 248
    Top = 360
    Width = 70
    Height = 28
    Caption = '㏄'
    TabStop = False
    OnClick = MarkClick
  end
  object CancelButton: TButton
    Left = 125
    Top = 402
    Width = 80
    Height = 28
    Cancel = True
    Caption = '取消'
    ModalResult = 2
  end
end
